/*
 * A source filter that decodes a movie file with MovieReader and pushes its pictures to a
 * renderer. The output pin must be connected first, settling on 24-bit RGB; only then can Run
 * start a streaming thread. That thread refills one Sample per picture, passes it to the connected
 * pin's IMemInputPin::Receive, and finally ends the stream. Stop asks the reader to stop and joins
 * the thread, and LiveStreams reports how many threads are inside Stream.
 */
#include "dshow/source.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "dshow/moviereader.h"
#include "dshow/pinbase.h"

namespace dshow {
namespace {

// Counts streaming threads between entering and leaving Stream, across all sources.
std::atomic<int> g_liveStreams{0};

// One sample is reused for every picture: the reader refills the data and the times, and the whole
// buffer is the payload.
class Sample final : public win32::ComObject<IMediaSample, IID_IMediaSample> {
public:
    HRESULT GetPointer(BYTE** ppBuffer) override {
        if (!ppBuffer) return E_POINTER;
        *ppBuffer = data.data();
        return S_OK;
    }
    LONG GetSize() override { return static_cast<LONG>(data.size()); }
    LONG GetActualDataLength() override { return static_cast<LONG>(data.size()); }
    HRESULT GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override {
        if (!pTimeStart || !pTimeEnd) return E_POINTER;
        *pTimeStart = start;
        *pTimeEnd = stop;
        return S_OK;
    }

    std::vector<BYTE> data;
    REFERENCE_TIME start = 0, stop = 0;
};

VIDEOINFOHEADER VideoHeader(int width, int height, WORD bits, REFERENCE_TIME frame) {
    VIDEOINFOHEADER vih{};
    vih.rcSource = vih.rcTarget = {0, 0, width, height};
    vih.AvgTimePerFrame = frame;
    vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih.bmiHeader.biWidth = width;
    vih.bmiHeader.biHeight = height;  // positive: the bottom row comes first
    vih.bmiHeader.biPlanes = 1;
    vih.bmiHeader.biBitCount = bits;
    // Rows are padded to a multiple of 4 bytes. For example, width 5 at 24 bits gives 15 bytes,
    // rounded to 16, so a height of 2 needs 32.
    vih.bmiHeader.biSizeImage = static_cast<DWORD>(((width * bits / 8 + 3) & ~3) * height);
    return vih;
}

template <class Header> CMediaType VideoType(const GUID& subtype, const GUID& formatType, const Header& header) {
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Video);
    mt.SetSubtype(&subtype);
    mt.SetFormatType(&formatType);
    mt.SetSampleSize(header.bmiHeader.biSizeImage);
    mt.SetFormat(reinterpret_cast<const BYTE*>(&header), sizeof header);
    return mt;
}

class MovieSource final : public win32::RefCounted<IBaseFilter> {
public:
    MovieSource() : pin_(this) {}

    HRESULT Open(const char* path) { return reader_.Open(path); }

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IBaseFilter) {
            *ppv = static_cast<IBaseFilter*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }

    HRESULT Stop() override {
        stopping_ = true;
        // The streaming thread may be deep in a read that finds no picture.
        reader_.RequestStop();
        if (thread_.joinable()) thread_.join();
        state_ = State_Stopped;
        return S_OK;
    }
    // Pausing is refused only while running; a stopped filter accepts it but stays stopped.
    HRESULT Pause() override { return state_ == State_Running ? VFW_E_WRONG_STATE : S_OK; }
    HRESULT Run(REFERENCE_TIME) override {
        if (state_ == State_Running) return S_OK;
        if (!pin_.Input()) return VFW_E_NOT_CONNECTED;
        // One pass through the file per graph.
        if (thread_.joinable() || stopping_) return VFW_E_WRONG_STATE;
        state_ = State_Running;
        thread_ = std::thread([this] { Stream(); });
        return S_OK;
    }
    HRESULT GetState(DWORD, FILTER_STATE* State) override {
        if (!State) return E_POINTER;
        *State = state_;
        return S_OK;
    }
    HRESULT FindPin(LPCWSTR Id, IPin** ppPin) override {
        if (!ppPin) return E_POINTER;
        *ppPin = nullptr;
        if (!Id || std::u16string_view(Id) != u"Output") return VFW_E_NOT_FOUND;
        *ppPin = &pin_;
        AddRef();
        return S_OK;
    }
    HRESULT JoinFilterGraph(IMediaEventSink*, LPCWSTR) override { return S_OK; }

private:
    // Owns its connection: holds the input pin and its sample interface until Disconnect.
    class OutputPin final : public PinBase {
    public:
        explicit OutputPin(MovieSource* filter) : PinBase(*filter, PINDIR_OUTPUT), filter_(filter) {}
        // Releases the references held on the input pin when the filter goes away.
        ~OutputPin() { Disconnect(); }

        // The types in the order offered: the decoder's own picture, then the two RGB layouts.
        HRESULT Connect(IPin* pReceivePin, const AM_MEDIA_TYPE*) override {
            if (!pReceivePin) return E_POINTER;
            if (connected_) return VFW_E_ALREADY_CONNECTED;
            const MovieReader& r = filter_->reader_;
            VIDEOINFOHEADER2 native{};
            // The native picture uses 12 bits per pixel. Only the bitmap header is taken from the
            // smaller header; the rest of the larger one stays zero apart from the frame time.
            native.bmiHeader = VideoHeader(r.Width(), r.Height(), 12, r.FrameDuration()).bmiHeader;
            native.AvgTimePerFrame = r.FrameDuration();
            const CMediaType offers[] = {
                VideoType(MEDIASUBTYPE_Native, FORMAT_VideoInfo2, native),
                VideoType(MEDIASUBTYPE_RGB32, FORMAT_VideoInfo,
                          VideoHeader(r.Width(), r.Height(), 32, r.FrameDuration())),
                VideoType(MEDIASUBTYPE_RGB24, FORMAT_VideoInfo,
                          VideoHeader(r.Width(), r.Height(), 24, r.FrameDuration())),
            };
            for (const CMediaType& mt : offers) {
                // Only the 24-bit layout can be delivered; the others are offered as a decoder
                // would offer them, and the renderer's answer to each is asked for.
                if (pReceivePin->QueryAccept(&mt) != S_OK) continue;
                if (!(mt.subtype == MEDIASUBTYPE_RGB24)) continue;
                if (const HRESULT hr = pReceivePin->ReceiveConnection(this, &mt); FAILED(hr)) return hr;
                IMemInputPin* mem = nullptr;
                if (FAILED(pReceivePin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&mem)))) {
                    // This undoes the input pin's side, which holds no reference, so nothing needs
                    // releasing.
                    pReceivePin->Disconnect();
                    return VFW_E_CANNOT_CONNECT;
                }
                // Two references are now held on the input pin: this one and the one
                // QueryInterface took for memInput. Disconnect releases both.
                pReceivePin->AddRef();
                connected_ = pReceivePin;
                memInput = mem;
                return S_OK;
            }
            return VFW_E_CANNOT_CONNECT;
        }
        HRESULT Disconnect() override {
            if (!connected_) return S_FALSE;
            // The input pin forgets this end while it is still sure to be alive, before the
            // references that keep it are released.
            connected_->Disconnect();
            memInput->Release();
            connected_->Release();
            memInput = nullptr;
            return PinBase::Disconnect();
        }

        IPin* Input() const { return connected_; }
        IMemInputPin* memInput = nullptr;

    private:
        MovieSource* filter_;
    };

    // Stopping first joins the streaming thread, which uses pin_ and reader_, before those members
    // are destroyed.
    ~MovieSource() { Stop(); }

    void Stream() {
        ++g_liveStreams;
        auto* sample = new Sample();
        bool delivered = true;
        // Runs until Stop, until Next yields no more pictures, or until the renderer refuses a
        // sample.
        while (!stopping_) {
            if (!reader_.Next(sample->data, &sample->start, &sample->stop)) break;
            // pin_.memInput is set here, because Run starts this thread only with the pin
            // connected.
            if (FAILED(pin_.memInput->Receive(sample))) {
                delivered = false;  // the renderer stopped
                break;
            }
        }
        // End of stream is sent only when the reader ran out and no Stop was asked, not after a
        // refusal.
        if (delivered && !stopping_) pin_.Input()->EndOfStream();
        sample->Release();
        --g_liveStreams;
    }

    OutputPin pin_;
    MovieReader reader_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<FILTER_STATE> state_{State_Stopped};
};

}  // namespace

// On a failed open the new filter is released and *ppFilter stays null.
HRESULT CreateMovieSource(const char* path, IBaseFilter** ppFilter) {
    if (!ppFilter) return E_POINTER;
    *ppFilter = nullptr;
    auto* source = new MovieSource();
    if (const HRESULT hr = source->Open(path); FAILED(hr)) {
        source->Release();
        return hr;
    }
    *ppFilter = source;
    return S_OK;
}

int LiveStreams() { return g_liveStreams.load(); }

}  // namespace dshow
