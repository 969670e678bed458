/*
 * Pin answers shared by both directions. QueryInterface falls back to the derived pin's
 * OtherInterface and takes a reference on what it returns; ConnectedTo writes null when
 * unconnected.
 */
#include "dshow/pinbase.h"

namespace dshow {

HRESULT PinBase::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IPin)
        *ppv = static_cast<IPin*>(this);
    else
        *ppv = OtherInterface(riid);
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

HRESULT PinBase::ConnectedTo(IPin** ppPin) {
    if (!ppPin) return E_POINTER;
    *ppPin = connected_;
    if (!connected_) return VFW_E_NOT_CONNECTED;
    connected_->AddRef();
    return S_OK;
}

HRESULT PinBase::QueryDirection(PIN_DIRECTION* pPinDir) {
    if (!pPinDir) return E_POINTER;
    *pPinDir = direction_;
    return S_OK;
}

HRESULT PinBase::Disconnect() {
    if (!connected_) return S_FALSE;
    // No reference is dropped here; OutputPin::Disconnect releases its own before calling this.
    connected_ = nullptr;
    return S_OK;
}

}  // namespace dshow
