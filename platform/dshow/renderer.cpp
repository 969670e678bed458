/*
 * Plays video samples at their times against the graph clock. Run, Pause and Stop set the state
 * under m_StateLock and wake every waiter. The input pin hands types to CheckMediaType and
 * SetMediaType, and samples to Receive. Receive waits until the run's start plus the sample's
 * start time, then calls DoRenderSample under m_RendererLock. EndOfStream waits out the last
 * sample before posting EC_COMPLETE, and CatchUp lets a caller wait until everything due by now is
 * drawn.
 */
#include "dshow/renderer.h"

#include <chrono>
#include <string_view>

#include "dshow/pinbase.h"

namespace {
// How often a wait looks at the clock: the clock may be a scripted run's fixed step, which moves
// without telling anyone.
constexpr auto kClockPoll = std::chrono::milliseconds(1);
}  // namespace

// The pin's counts are the filter's; it keeps no reference to the output pin connected to it.
class CBaseVideoRenderer::InputPin final : public dshow::PinBase, public IMemInputPin {
public:
    explicit InputPin(CBaseVideoRenderer* filter)
        : PinBase(static_cast<IBaseFilter&>(*filter), PINDIR_INPUT), filter_(filter) {}

    // Both interfaces share the pin's unknown.
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return PinBase::QueryInterface(riid, ppv); }
    ULONG AddRef() override { return PinBase::AddRef(); }
    ULONG Release() override { return PinBase::Release(); }

    HRESULT ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override {
        if (!pConnector || !pmt) return E_POINTER;
        if (connected_) return VFW_E_ALREADY_CONNECTED;
        const CMediaType mt = Copy(*pmt);
        // S_FALSE from CheckMediaType is a refusal and becomes VFW_E_TYPE_NOT_ACCEPTED; a failure
        // code is passed on unchanged.
        if (const HRESULT hr = filter_->CheckMediaType(&mt); hr != S_OK)
            return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
        if (const HRESULT hr = filter_->SetMediaType(&mt); FAILED(hr)) return hr;
        // No AddRef here: the output pin holds the references for this connection.
        connected_ = pConnector;
        return S_OK;
    }
    HRESULT QueryAccept(const AM_MEDIA_TYPE* pmt) override {
        if (!pmt) return E_POINTER;
        const CMediaType mt = Copy(*pmt);
        return filter_->CheckMediaType(&mt);
    }
    HRESULT EndOfStream() override { return filter_->EndOfStream(); }
    HRESULT Receive(IMediaSample* pSample) override { return filter_->Receive(pSample); }

private:
    void* OtherInterface(REFIID riid) override {
        return riid == IID_IMemInputPin ? static_cast<IMemInputPin*>(this) : nullptr;
    }

    static CMediaType Copy(const AM_MEDIA_TYPE& from) {
        CMediaType mt;
        static_cast<AM_MEDIA_TYPE&>(mt) = from;
        // The assignment copied the caller's format pointer; clearing it lets SetFormat give the
        // copy a block of its own, filled from the caller's bytes.
        mt.pbFormat = nullptr;
        mt.cbFormat = 0;
        mt.SetFormat(from.pbFormat, from.cbFormat);
        return mt;
    }

    CBaseVideoRenderer* filter_;
};

CBaseVideoRenderer::CBaseVideoRenderer(REFCLSID RenderClass, LPCTSTR pName, IUnknown* pUnk, HRESULT* phr)
    : m_clsid(RenderClass), m_pName(pName), m_pInputPin(std::make_unique<InputPin>(this)) {
    // phr is written only to refuse an outer unknown; otherwise it is left as the caller set it.
    if (phr && pUnk) *phr = CLASS_E_NOAGGREGATION;
}

CBaseVideoRenderer::~CBaseVideoRenderer() = default;

HRESULT CBaseVideoRenderer::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IBaseFilter)
        *ppv = static_cast<IBaseFilter*>(this);
    else if (riid == dshow::IID_IStreamCatchUp)
        *ppv = static_cast<dshow::IStreamCatchUp*>(this);
    else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

HRESULT CBaseVideoRenderer::Stop() {
    {
        std::lock_guard lock(m_StateLock);
        m_State = State_Stopped;
        m_bStreamDone = false;
    }
    m_StateChanged.notify_all();
    return S_OK;
}

HRESULT CBaseVideoRenderer::Pause() {
    {
        std::lock_guard lock(m_StateLock);
        m_State = State_Paused;
    }
    m_StateChanged.notify_all();
    return S_OK;
}

HRESULT CBaseVideoRenderer::Run(REFERENCE_TIME tStart) {
    {
        std::lock_guard lock(m_StateLock);
        m_State = State_Running;
        m_tStart = tStart;
        // m_tLastEnd restarts at 0, so an EndOfStream with no sample before it is due at the run's
        // start time itself.
        m_tLastEnd = 0;
        m_bStreamDone = false;
    }
    m_StateChanged.notify_all();
    return S_OK;
}

HRESULT CBaseVideoRenderer::GetState(DWORD, FILTER_STATE* State) {
    if (!State) return E_POINTER;
    std::lock_guard lock(m_StateLock);
    *State = m_State;
    return S_OK;
}

HRESULT CBaseVideoRenderer::FindPin(LPCWSTR Id, IPin** ppPin) {
    if (!ppPin) return E_POINTER;
    *ppPin = nullptr;
    if (!Id || std::u16string_view(Id) != u"In") return VFW_E_NOT_FOUND;
    *ppPin = m_pInputPin.get();
    // This reference also covers the pin handed out.
    AddRef();
    return S_OK;
}

HRESULT CBaseVideoRenderer::JoinFilterGraph(IMediaEventSink* pSink, LPCWSTR) {
    std::lock_guard lock(m_StateLock);
    m_pSink = pSink;
    return S_OK;
}

HRESULT CBaseVideoRenderer::SetMediaType(const CMediaType* pmt) {
    if (!pmt) return E_POINTER;
    m_mtIn = *pmt;
    return S_OK;
}

bool CBaseVideoRenderer::WaitUntil(REFERENCE_TIME due) {
    std::unique_lock lock(m_StateLock);
    // m_bWaiting and m_tWaitingFor tell CatchUp that rendering is idle until `due`; the notify
    // wakes a CatchUp already waiting.
    m_bWaiting = true;
    m_tWaitingFor = due;
    // Nothing signals that the clock has moved, so the loop rechecks it every kClockPoll; Stop or
    // Pause end the wait early through notify_all.
    m_StateChanged.notify_all();
    while (m_State == State_Running && dshow::GraphClockNow() < due) m_StateChanged.wait_for(lock, kClockPoll);
    m_bWaiting = false;
    // False when the filter left Running during the wait; the caller then drops the sample.
    return m_State == State_Running;
}

HRESULT CBaseVideoRenderer::Receive(IMediaSample* pSample) {
    if (!pSample) return E_POINTER;
    REFERENCE_TIME tStart = 0, tEnd = 0;
    pSample->GetTime(&tStart, &tEnd);
    REFERENCE_TIME base = 0;
    {
        std::lock_guard lock(m_StateLock);
        if (m_State != State_Running) return VFW_E_WRONG_STATE;
        base = m_tStart;
        // The later of the two times, so a sample with start 400000 and end 0 counts as ending at
        // 400000.
        m_tLastEnd = tEnd > tStart ? tEnd : tStart;
    }
    // Example: after Run(1000000), a sample starting at 400000 waits until the graph clock reads
    // 1400000.
    if (!WaitUntil(base + tStart)) return VFW_E_WRONG_STATE;
    // Drawing holds only m_RendererLock, so Stop, Pause and GetState are not held up by a picture
    // being drawn.
    std::lock_guard lock(m_RendererLock);
    return DoRenderSample(pSample);
}

HRESULT CBaseVideoRenderer::EndOfStream() {
    REFERENCE_TIME due = 0;
    {
        std::lock_guard lock(m_StateLock);
        if (m_State != State_Running) return VFW_E_WRONG_STATE;
        due = m_tStart + m_tLastEnd;
    }
    // The last picture stays for its whole length before the stream counts as complete.
    if (!WaitUntil(due)) return VFW_E_WRONG_STATE;
    IMediaEventSink* sink = nullptr;
    {
        std::lock_guard lock(m_StateLock);
        sink = m_pSink;
        if (sink) sink->Notify(EC_COMPLETE, 0, 0);
        // Together with the notify below, this lets a waiting CatchUp return once the stream is
        // complete.
        m_bStreamDone = true;
    }
    m_StateChanged.notify_all();
    return S_OK;
}

void CBaseVideoRenderer::CatchUp(DWORD msLimit) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(msLimit);
    std::unique_lock lock(m_StateLock);
    // The wait ends once the filter is not running, the stream is done, or the renderer is waiting
    // for a time still ahead, meaning every sample due by now has been drawn. msLimit bounds the
    // wait; 0 means no waiting past the first check.
    while (m_State == State_Running && !m_bStreamDone && !(m_bWaiting && m_tWaitingFor > dshow::GraphClockNow())) {
        // Each wait lasts at most kClockPoll so the clock is read again. A wake by notify goes
        // back to the checks, and only a timeout at or past the limit leaves.
        if (m_StateChanged.wait_until(lock, std::min(limit, std::chrono::steady_clock::now() + kClockPoll)) ==
                std::cv_status::timeout &&
            std::chrono::steady_clock::now() >= limit)
            break;
    }
}
