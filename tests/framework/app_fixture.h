// An application that logs its life-cycle calls and fails them on request, run on the record
// backend with a manual clock, in a real (offscreen) window.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "d3d8/backend.h"
#include "d3d8/testhooks.h"
#include "framework/d3dapp.h"
#include "framework/systimer.h"
#include "win32/timesource.h"

namespace fwtest {

class TestApp : public CD3DApp {
public:
    TestApp() { m_bNeedDepthBuffer = TRUE; }

    std::vector<std::string> calls;
    std::map<std::string, HRESULT> failures;  // a life-cycle call that fails, every time
    // Each entry counts down one failure per call. A name listed here is never failed by the
    // permanent rule below, even once its count reaches zero. For example, failures["InitApp"] =
    // E_FAIL with failuresLeft["InitApp"] = 1 fails the first InitApp and passes every later one.
    std::map<std::string, int> failuresLeft;  // ... only the next n times
    // Optional vertex-processing rule for enumeration.
    std::function<HRESULT(const D3DCAPS8*, DWORD, D3DFORMAT)> capsRule;

    // Records the call first, so a failed call still shows in calls.
    HRESULT Log(const char* name) {
        calls.push_back(name);
        if (auto it = failuresLeft.find(name); it != failuresLeft.end() && it->second > 0) {
            --it->second;
            // operator[] inserts S_OK for a name with a count but no HRESULT, so such a counted
            // call succeeds while still using up its count.
            return failures[name];
        }
        // The count check keeps a name with a countdown, even an exhausted one, from falling
        // through to a permanent failure.
        if (auto it = failures.find(name); it != failures.end() && !failuresLeft.count(name)) return it->second;
        return S_OK;
    }

    HRESULT AfterCreate() override { return Log("AfterCreate"); }
    HRESULT CheckDeviceCaps(const D3DCAPS8* pCaps, DWORD dwBehavior, D3DFORMAT Format) override {
        // With no capsRule set, every device and behavior passes enumeration.
        return capsRule ? capsRule(pCaps, dwBehavior, Format) : S_OK;
    }
    HRESULT InitApp() override { return Log("InitApp"); }
    HRESULT OnDeviceCreated() override { return Log("OnDeviceCreated"); }
    HRESULT OnDeviceReset() override { return Log("OnDeviceReset"); }
    HRESULT UpdateFrame() override { return Log("UpdateFrame"); }
    HRESULT RenderScene() override { return Log("RenderScene"); }
    HRESULT OnDeviceLost() override { return Log("OnDeviceLost"); }
    HRESULT OnDeviceDestroyed() override { return Log("OnDeviceDestroyed"); }
    HRESULT ShutdownApp() override { return Log("ShutdownApp"); }

    // Counts how many times a life-cycle call was logged; a call that returned a failure still
    // counts.
    int Count(const std::string& name) const {
        int n = 0;
        for (const std::string& c : calls) n += c == name;
        return n;
    }

    using CD3DApp::ChangeDeviceDialog;
    using CD3DApp::CurrentAdapter;
    using CD3DApp::CurrentDevice;
    using CD3DApp::CurrentMode;
    using CD3DApp::EnumerateDevices;
    using CD3DApp::InitDevice;
    using CD3DApp::m_aAdapters;
    using CD3DApp::m_backBufferDesc;
    using CD3DApp::m_bAnimating;
    using CD3DApp::m_bDeviceReady;
    using CD3DApp::m_bFullscreenCursor;
    using CD3DApp::m_bStepOnce;
    using CD3DApp::m_bWindowActive;
    using CD3DApp::m_bWindowedMode;
    using CD3DApp::m_dwAdapterCount;
    using CD3DApp::m_dwCurAdapter;
    using CD3DApp::m_fAppTime;
    using CD3DApp::m_fFrameTime;
    using CD3DApp::m_hWnd;
    using CD3DApp::m_pDevice;
    using CD3DApp::m_pDirect3D;
    using CD3DApp::m_presentParams;
    using CD3DApp::m_rcWindow;
    using CD3DApp::m_szDeviceText;
    using CD3DApp::m_szFrameText;
    using CD3DApp::ResetDevice;
    using CD3DApp::ShowError;
    using CD3DApp::StepFrame;
    using CD3DApp::SwitchFullscreen;
};

class AppTest : public ::testing::Test {
protected:
    // The backend override, scenario and clock are installed before TestApp is constructed, so the
    // application sees them from its first call.
    void SetUp() override {
        d3d8::SetBackendOverride(d3d8::BackendKind::Record);
        d3d8::SetRecordScenario(script_);
        // The clock reads now_ on each query, so a test advances time by assigning to now_.
        win32::SetTimeSourceForTest(1000, true, [this] { return now_; });
        sysTimerResetForTest();
        d3dAppResetForTest();
        app_ = std::make_unique<TestApp>();
    }
    void TearDown() override {
        // Closes the window if one is still up, then drains the queue so no posted message
        // outlives the test.
        if (app_->m_hWnd) SendMessageA(app_->m_hWnd, WM_CLOSE, 0, 0);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        // The application is destroyed while the record backend and scenario are still in place;
        // the overrides are cleared only afterwards.
        app_.reset();
        d3d8::SetRecordScenario(nullptr);
        d3d8::SetBackendOverride(std::nullopt);
        win32::ResetTimeSource();
    }
    // Creates the application; the record script must be set up before.
    HRESULT Create() {
        // Hands over script_ as it is now, in case a test replaced it after SetUp.
        d3d8::SetRecordScenario(script_);
        return app_->Create(GetModuleHandleA(nullptr));
    }
    // Precondition: app_ must already own a device made by the record backend, since the result is
    // dereferenced without a check.
    std::vector<d3d8::Call>& Log() { return *d3d8::RecordLog(app_->m_pDevice); }
    int DeviceCalls(const std::string& method) {
        int n = 0;
        for (const d3d8::Call& c : Log()) n += c.method == method;
        return n;
    }

    // Shared with the backend through SetRecordScenario, so entries added before Create reach the
    // device.
    std::shared_ptr<d3d8::RecordScenario> script_ = std::make_shared<d3d8::RecordScenario>();
    std::unique_ptr<TestApp> app_;
    std::int64_t now_ = 5000;  // milliseconds
};

}  // namespace fwtest
