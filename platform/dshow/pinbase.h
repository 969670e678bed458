// What every pin of a filter shares: its counts are its filter's, it answers for IUnknown and IPin
// (and for what a derived pin adds), it reports its direction and the pin it is connected to, and
// the calls meant for a pin of the other direction fail.
#pragma once

#include "dshow/interfaces.h"

namespace dshow {

class PinBase : public IPin {
public:
    PinBase(IUnknown& filter, PIN_DIRECTION direction) : filter_(filter), direction_(direction) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return filter_.AddRef(); }
    ULONG Release() override { return filter_.Release(); }

    HRESULT ConnectedTo(IPin** ppPin) override;
    HRESULT QueryDirection(PIN_DIRECTION* pPinDir) override;
    // Forgets the other end; a pin that holds a reference to it releases that first.
    HRESULT Disconnect() override;

    // An input pin starts no connection; an output pin takes none, accepts no type and has no
    // stream to end.
    HRESULT Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
    HRESULT ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
    HRESULT QueryAccept(const AM_MEDIA_TYPE*) override { return S_FALSE; }
    HRESULT EndOfStream() override { return E_UNEXPECTED; }

protected:
    ~PinBase() = default;

    // An interface beside IUnknown and IPin that the pin exposes, or nullptr.
    virtual void* OtherInterface(REFIID) { return nullptr; }

    // The pin at the other end, or nullptr. The output pin owns the connection and holds a
    // reference to it; the input pin holds none, so that two filters never hold each other.
    IPin* connected_ = nullptr;

private:
    IUnknown& filter_;
    const PIN_DIRECTION direction_;
};

}  // namespace dshow
