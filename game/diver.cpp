/*
 * Moves the player's diver each game step. Update runs a fixed order: calm, finning, buoyancy, air
 * and hold first, then the head and body turn, the move, the world matrix, an undo of the step on
 * collision, and last the spears' firing and reloading. The finning, head look and drowning-fade
 * state lives in the global g_DiverState, which divResetProgramState clears, and not in the
 * object. Every step reads and writes the app through g_pApp, so it must be set before Update or
 * Render; only the constructor copes with it being null.
 */
#include "game/diver.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/gameapp.h"
#include "game/vsconsts.h"

// UpdateFinning overwrites this on every step, and snprintf cuts the text to fit the buffer.
char g_szFinDebug[kFinDebugLength] = "sacar3";
SDiverProgramState g_DiverState{};

void divResetProgramState() { g_DiverState = SDiverProgramState{}; }

namespace {

// The constructor derives the first look direction from this pitch: (0, -sin 0.6, cos 0.6), about
// (0, -0.565, 0.825).
constexpr float kStartPitch = -0.6f;
// This factor applies once per step, whatever the step's length.
constexpr float kDamping = 0.9f;
// Holding a fin key this long gives effort 1, and effort 1 asks for kFullThrust.
constexpr float kMaxPressTime = 4.0f;
constexpr float kMaxLegAngle = 2.0f;
constexpr float kFullThrust = 0.17f;
constexpr float kSpearSpeed = 150.0f;
// At or above this height, which is 1.5 below kSeaLevel, the diver breathes.
constexpr float kBreathHeight = 43.5f;
constexpr float kSeatHeight = 50.0f;
constexpr float kHoldRadius = 10.0f;
constexpr float kFadeSeconds = 4.0f;
// Keeps the fog constant finite when the fade brings the fog end down onto the fog start.
constexpr float kMinFogSpan = 0.01f;
constexpr signed char kHolding = 2;
inline constexpr char kHoldMessage[] = "\xA1\xA1 Estas agarrado a una roca !!";

D3DXVECTOR3 Forward(const D3DXMATRIX& m) {
    const D3DXVECTOR3 v(0, 0, 1);
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &v, &m);
    return out;
}

bool SpearOut(const CGameApp& app) {
    return app.m_nSpears > 0 && app.m_ppSpears && app.m_ppSpears[0] && app.m_ppSpears[0]->m_iState != kSpearInGun;
}

}  // namespace

// Air starts full only when the app exists. The trigger starts as fired, so a fire button held
// from the start shoots nothing until it is released.
CDiver::CDiver()
    : m_vLookDir(0, -std::sin(-kStartPitch), std::cos(kStartPitch)), m_vLookVelocity(0, 0, 0), m_fCalm(50.0f),
      m_iLastFishHit(-1), m_iFishCaught(0), m_iState(kDiverAlive), m_vBuoyancy(0, 0, 0), m_fLegAngle(0.0f),
      m_cLegSide(1), m_fTrigger(kTriggerFired), m_cContact(0), m_cTurning(0), m_fEffort(0.0f),
      m_fAir(g_pApp ? g_pApp->m_fMaxAir : 0.0f), m_cHold(0), m_byCollisionFrames(0), m_fStartTimer(8.0f),
      m_vPrevPosition(0, 0, 0), m_vPrevRotation(0, 0, 0), m_vCorner{} {
    m_fTurnGain = 0.5f;
}

// The common load, with the box in place of a model of the mesh's own triangles.
int CDiver::Load(const char*) {
    // The collision model is built only after the meshes have loaded; a nonzero result is passed
    // through.
    const int hr = LoadMeshes(1, true);
    if (hr != 0) return hr;
    BuildCollisionModel();
    return 0;
}

// UpdateCalm runs before UpdateFinning, so it sees last step's speed, effort and turning, while
// UpdateAir sees this step's effort. RememberFrameStart must come before any motion so that
// UndoMotionOnContact can put the frame back.
int CDiver::Update() {
    CountDownStartPose();
    UpdateCalm();
    UpdateFinning();
    UpdateBuoyancy();
    UpdateAir();
    UpdateHold();
    const D3DXMATRIX matPrevWorld = RememberFrameStart();
    D3DXVECTOR3 vTurn = ReadTurnInput();
    KeepStartPose(&vTurn);
    TurnHead();
    TurnBody(vTurn);
    const D3DXMATRIX matBody = scnRotationMatrix(m_Transform.m_vRotation);
    const D3DXMATRIX matHead = scnRotationMatrix(g_DiverState.s_vHeadLook);
    m_vLookDir = Forward(matBody);
    UpdateVelocity();
    UpdatePosition();
    const D3DXMATRIX matHeadBody = UpdateWorldMatrix(matHead, matBody);
    UndoMotionOnContact(matPrevWorld);
    UpdateTrigger(matHeadBody);
    ReloadAtSurface();
    return 0;
}

void CDiver::CountDownStartPose() {
    m_fStartTimer -= g_pApp->m_fGameStep;
    if (m_fStartTimer <= 0.0f) m_fStartTimer = 0.0f;
}

D3DXMATRIX CDiver::RememberFrameStart() {
    m_vPrevPosition = m_Transform.m_vPosition;
    m_vPrevRotation = m_Transform.m_vRotation;
    return m_Transform.m_matWorld;
}

// The body's turn input from the arrow keys and the mouse; notes which kind of turning the input
// asks for, the head look's included.
D3DXVECTOR3 CDiver::ReadTurnInput() {
    const CInput& input = g_pApp->m_Input;
    D3DXVECTOR3 vTurn(0, 0, 0);
    // Each arrow key adds 0.03 to the pitch turn, and both held together cancel.
    if (input.m_bKeys[VK_DOWN]) vTurn.y -= 0.03f;
    if (input.m_bKeys[VK_UP]) vTurn.y += 0.03f;
    vTurn += input.m_vMouseDelta;
    const D3DXVECTOR3& vHeadDelta = input.m_vMouseDeltaRight;
    // Turning the body wins over turning the head; UpdateCalm reads this on the next step.
    if (vTurn.x != 0.0f || vTurn.y != 0.0f)
        m_cTurning = 1;
    else if (vHeadDelta.x != 0.0f || vHeadDelta.y != 0.0f)
        m_cTurning = 2;
    else
        m_cTurning = 0;
    return vTurn;
}

void CDiver::KeepStartPose(D3DXVECTOR3* pvTurn) {
    // For the first 8 units of game time the turn is dropped and the body is held at the start
    // pitch.
    if (m_fStartTimer > 0.0f) {
        *pvTurn = D3DXVECTOR3(0, 0, 0);
        m_Transform.m_vRotation = D3DXVECTOR3(0, kStartPitch, 0);
    }
}

void CDiver::TurnHead() {
    const CGameApp& app = *g_pApp;
    D3DXVECTOR3& vHead = g_DiverState.s_vHeadLook;
    // Unless the right button is held, the head look eases back toward centre, for example 1.0,
    // then 0.9, then 0.81.
    if (!app.m_Input.m_bKeys[kKeyRightButton]) vHead *= kDamping;
    // Any contact frame wipes the stored turn rate before new input is added.
    if (m_byCollisionFrames >= 1) m_vLookVelocity = D3DXVECTOR3(0, 0, 0);
    m_vLookVelocity = m_vLookVelocity * kDamping + app.m_Input.m_vMouseDeltaRight;
    vHead += m_vLookVelocity * app.m_fGameStep * m_fTurnGain;
}

// At the surface the body keeps the boat's yaw whatever the turn.
void CDiver::TurnBody(const D3DXVECTOR3& vTurn) {
    const CGameApp& app = *g_pApp;
    if (m_byCollisionFrames >= 1) m_vAngularVelocity = D3DXVECTOR3(0, 0, 0);
    m_vAngularVelocity = m_vAngularVelocity * kDamping + vTurn;
    m_Transform.m_vRotation += m_vAngularVelocity * app.m_fGameStep * m_fTurnGain;
    // In surface mode the x rotation is copied from the boat.
    if (app.m_bSurfaceMode) m_Transform.m_vRotation.x = app.m_Boat.m_Transform.m_vRotation.x;
}

void CDiver::UpdateVelocity() {
    m_vVelocity = m_vVelocity * kDamping + m_vLookDir * m_fspeed;
    // Buoyancy is added only on a step that follows a frame with no contact, and holding a rock
    // stops all motion.
    if (m_byCollisionFrames == 0) m_vVelocity += m_vBuoyancy;
    if (m_cHold == kHolding) m_vVelocity = D3DXVECTOR3(0, 0, 0);
}

// Under water the diver moves and stays below the sea level; at the surface he sits in the boat.
void CDiver::UpdatePosition() {
    const CGameApp& app = *g_pApp;
    D3DXVECTOR3& vPosition = m_Transform.m_vPosition;
    // At the surface the position is not integrated; the diver is placed on a seat 12 units back
    // in the boat's frame, at a fixed height.
    if (!app.m_bSurfaceMode) vPosition += m_vVelocity * app.m_fGameStep;
    if (vPosition.y >= kSeaLevel) vPosition.y = kSeaLevel;
    if (app.m_bSurfaceMode) {
        const D3DXVECTOR3 vSeat(0, 0, -12);
        D3DXVec3TransformCoord(&vPosition, &vSeat, &app.m_Boat.m_Transform.m_matWorld);
        vPosition.y = kSeatHeight;
    }
}

// The head turns inside the body's frame; returns head and body together, for the spear's aim.
D3DXMATRIX CDiver::UpdateWorldMatrix(const D3DXMATRIX& matHead, const D3DXMATRIX& matBody) {
    CTransform& tr = m_Transform;
    D3DXMATRIX matHeadBody, matMove;
    // The head's matrix multiplies first, so the head's turn applies inside the body's frame.
    D3DXMatrixMultiply(&matHeadBody, &matHead, &matBody);
    D3DXMatrixTranslation(&matMove, tr.m_vPosition.x, tr.m_vPosition.y, tr.m_vPosition.z);
    D3DXMatrixMultiply(&tr.m_matWorld, &matHeadBody, &matMove);
    return matHeadBody;
}

void CDiver::UndoMotionOnContact(const D3DXMATRIX& matPrevWorld) {
    // A collision restores position, rotation and world matrix from the start of the step.
    // m_byCollisionFrames counts contact frames in a row, capped at 250 so the byte cannot wrap,
    // and goes back to zero on the first free frame.
    if (!CheckCollisions()) {
        m_byCollisionFrames = 0;
        return;
    }
    m_Transform.m_vPosition = m_vPrevPosition;
    m_Transform.m_vRotation = m_vPrevRotation;
    m_Transform.m_matWorld = matPrevWorld;
    if (m_byCollisionFrames < 250) ++m_byCollisionFrames;
}

// One shot per press: the spear leaves along the head's look, whatever state it is in.
void CDiver::UpdateTrigger(const D3DXMATRIX& matHeadBody) {
    CGameApp& app = *g_pApp;
    const bool bFire = app.m_Input.m_bKeys['Z'] || app.m_Input.m_bKeys[kKeyLeftButton];
    // The trigger arms again only on a step without the button, so a held button shoots once.
    if (bFire && m_fTrigger == kTriggerArmed) {
        m_vLookDir = Forward(matHeadBody);
        // Every spear gets the same launch, not only the first.
        for (int i = 0; app.m_ppSpears && i < app.m_nSpears; ++i) {
            CSpear* pSpear = app.m_ppSpears[i];
            if (!pSpear) continue;
            pSpear->m_Transform.m_vPosition = m_Transform.m_vPosition;
            pSpear->m_Transform.m_vRotation = m_Transform.m_vRotation + g_DiverState.s_vHeadLook;
            pSpear->m_vVelocity = m_vLookDir * kSpearSpeed;
            pSpear->m_iState = kSpearFlying;
        }
        m_fTrigger = kTriggerFired;
    }
    if (!bFire) m_fTrigger = kTriggerArmed;
}

void CDiver::ReloadAtSurface() {
    CGameApp& app = *g_pApp;
    // X at or above sea level puts every spear back in the gun.
    if (app.m_Input.m_bKeys['X'] && m_Transform.m_vPosition.y >= kSeaLevel)
        for (int i = 0; app.m_ppSpears && i < app.m_nSpears; ++i)
            if (app.m_ppSpears[i]) app.m_ppSpears[i]->m_iState = kSpearInGun;
}

int CDiver::UpdateCalm() {
    const CGameApp& app = *g_pApp;
    // The size of the thrust: swimming backward is no quieter than keeping still.
    const float fThrust = std::fabs(m_fspeed);
    // Full thrust at effort 1 gives 0.1 + 0.05 + 0.4 = 0.55, so the calm target is 45.
    float fNoise = 0.1f + (fThrust / kFullThrust) * 0.05f + m_fEffort * m_fEffort * 0.4f;
    float k = 0.01f;
    // Moving while in contact adds up to 0.7 more noise.
    if (m_cContact > 0 && fThrust >= 0.001f) fNoise += (fThrust / kFullThrust) * 0.7f;
    if (m_cHold == kHolding) {
        k *= 1.5f;
        fNoise -= 0.1f;
    }
    // A spear out of the gun pushes the noise to its cap of 1, so the calm target is 0.
    if (SpearOut(app)) fNoise += 1.0f;
    // Turning sets k to 0, so calm still recovers, but only by the step each step.
    if (m_cTurning == 1) {
        k = 0.0f;
        fNoise += 0.12f;
    } else if (m_cTurning == 2) {
        k = 0.0f;
        fNoise += 0.05f;
    }
    if (fNoise > 1.0f) fNoise = 1.0f;
    if (fNoise < 0.0f) fNoise = 0.0f;
    const float fTarget = (1.0f - fNoise) * 100.0f;
    // Calm drops to the target at once but rises slowly and past it: with calm 50, k 0.01 and step
    // 1, it goes to 51.5.
    if (fTarget < m_fCalm) {
        m_fCalm = fTarget;
    } else {
        m_fCalm += (k * m_fCalm + 1.0f) * app.m_fGameStep;
        if (m_fCalm == 0.0f) m_fCalm = 1.0f;
    }
    if (app.m_Input.m_bKeys['R']) m_fCalm -= 1.0f;
    if (app.m_Input.m_bKeys['T']) m_fCalm += 1.0f;
    return 0;
}

int CDiver::UpdateFinning() {
    const CGameApp& app = *g_pApp;
    const float fStep = app.m_fGameStep;
    SDiverProgramState& s = g_DiverState;
    const bool bW = app.m_Input.m_bKeys['W'], bS = app.m_Input.m_bKeys['S'];
    // W wins when both keys are held; the direction stays latched until the other key is pressed.
    if (bW)
        s.s_bReverse = false;
    else if (bS)
        s.s_bReverse = true;
    if (bW || bS) {
        // Each new press flips the leg's side and starts the press time over.
        if (!s.s_bFinKeyHeld) {
            s.s_fPressTime = 0.0f;
            m_cLegSide = static_cast<signed char>(-m_cLegSide);
        }
        s.s_bFinKeyHeld = true;
        s.s_fPressTime += fStep;
        if (s.s_fPressTime > kMaxPressTime) s.s_fPressTime = kMaxPressTime;
    } else if (s.s_bFinKeyHeld) {
        s.s_bFinKeyHeld = false;
        s.s_fPressTime = 0.0f;
    }
    m_fEffort = s.s_fPressTime / kMaxPressTime;
    m_fLegAngle += m_fEffort * fStep * m_cLegSide;
    // At the leg's limit, effort and press time reset, so a key held there yields no effort.
    if (m_fLegAngle >= kMaxLegAngle) {
        m_fLegAngle = kMaxLegAngle;
        m_fEffort = 0.0f;
        s.s_fPressTime = 0.0f;
    } else if (m_fLegAngle <= -kMaxLegAngle) {
        m_fLegAngle = -kMaxLegAngle;
        m_fEffort = 0.0f;
        s.s_fPressTime = 0.0f;
    }
    // A long step must not make the resting leg swing past where it was.
    if (m_fEffort == 0.0f) m_fLegAngle *= std::fmin(0.2f * fStep, 1.0f);
    const float fTarget = m_fEffort * kFullThrust;
    // Speed jumps up to the target but eases down: 0.17 toward 0 at step 1 gives 0.153.
    if (fTarget > m_fspeed)
        m_fspeed = fTarget;
    else
        m_fspeed = fTarget * 0.1f * fStep + (1.0f - 0.1f * fStep) * m_fspeed;
    // Stored reverse speed is negative, so next step's target is at or above it; speed then takes
    // the target before the sign flips, and backward swimming never eases down.
    if (s.s_bReverse) m_fspeed = -m_fspeed;
    std::snprintf(g_szFinDebug, sizeof g_szFinDebug, "m_fspeed:%f,vel:%f,piernas:%f,tiempopress:%f",
                  static_cast<double>(m_fspeed), static_cast<double>(fTarget), static_cast<double>(m_fLegAngle),
                  static_cast<double>(s.s_fPressTime));
    return 0;
}

int CDiver::UpdateBuoyancy() {
    const CGameApp& app = *g_pApp;
    // A ballast of 5, for example, takes 0.06 off the lift; the current is added sideways, and
    // turning buoyancy off also cancels the current.
    m_vBuoyancy = D3DXVECTOR3(0, divBuoyancy(m_Transform.m_vPosition.y) - kBallastSink * app.m_fBallast, 0);
    m_vBuoyancy += D3DXVECTOR3(app.m_fCurrentX, 0, app.m_fCurrentZ);
    if (app.m_bBuoyancyOff == 1) m_vBuoyancy = D3DXVECTOR3(0, 0, 0);
    return 0;
}

void CDiver::UpdateAir() {
    CGameApp& app = *g_pApp;
    const float fStep = app.m_fGameStep;
    SDiverProgramState& s = g_DiverState;
    // Air drains 0.2 per unit of time, plus 3 times the effort.
    m_fAir -= fStep / 5.0f;
    m_fAir -= m_fEffort * fStep * 3.0f;
    if (m_Transform.m_vPosition.y >= kBreathHeight && m_iState == kDiverAlive) {
        if (m_fAir != 0.0f) {
            // Refill rates fall as air rises: below 50 air comes back at 2 per unit of time, and
            // from 120 on at 0.4.
            const float r = m_fAir < 50.0f ? 10.0f : m_fAir < 100.0f ? 7.0f : m_fAir < 120.0f ? 3.0f : 2.0f;
            m_fAir += r * fStep / 5.0f;
        }
        if (m_fAir > app.m_fMaxAir) m_fAir = app.m_fMaxAir;
    }
    if (m_fAir <= 0.0f) m_fAir = 0.0f;
    if (m_fAir > 0.0f) {
        s.s_bDrowning = false;
        return;
    }
    // The first step without air stores the fade's start time, colour and fog span; later steps
    // fade from these stored values.
    if (!s.s_bDrowning) {
        s.s_fFadeStart = app.m_fAppTime;
        std::memcpy(s.s_anFadeFromColor, app.m_anWaterColor, sizeof s.s_anFadeFromColor);
        s.s_fFadeFogSpan = app.m_fFogEnd - app.m_fFogStart;
        m_iState = kDiverOutOfAir;
        s.s_bDrowning = true;
    }
    // t runs from 0 to 1 over 4 seconds of app time; past 1 the diver moves to restart and the
    // fade stops.
    const float t = (app.m_fAppTime - s.s_fFadeStart) / kFadeSeconds;
    if (t > 1.0f) {
        m_iState = kDiverRestart;
        return;
    }
    const int* c0 = s.s_anFadeFromColor;
    // Red fades toward 80, and green and blue toward 0.
    app.m_anWaterColor[0] = static_cast<int>(t * 80.0f + (1.0f - t) * static_cast<float>(c0[0]));
    app.m_anWaterColor[1] = static_cast<int>((1.0f - t) * static_cast<float>(c0[1]));
    app.m_anWaterColor[2] = static_cast<int>((1.0f - t) * static_cast<float>(c0[2]));
    app.m_fFogEnd = (1.0f - t) * s.s_fFadeFogSpan + app.m_fFogStart;
    if (app.m_fFogEnd < 10.0f) app.m_fFogEnd = 15.0f;
    if (app.m_pDevice) {
        const float fSpan = std::fmax(app.m_fFogEnd - app.m_fFogStart, kMinFogSpan);
        const D3DXVECTOR4 vFog(0.5f, app.m_fFogEnd, 1.0f / fSpan, 0.0f);
        app.m_pDevice->SetVertexShaderConstant(VSC_FOG, &vFog, 1);
    }
}

void CDiver::UpdateHold() {
    const CGameApp& app = *g_pApp;
    // The hold lasts only while Q is held.
    if (!app.m_Input.m_bKeys['Q']) {
        m_cHold = 0;
        return;
    }
    for (int i = 0; app.m_ppRocks && i < app.m_nRocks; ++i) {
        CSceneObject* pRock = app.m_ppRocks[i];
        // A rock whose load failed has no model to reach for.
        if (!pRock || !pRock->m_pCollisionModel) continue;
        // Each rock's model is moved to the rock's current world matrix before the sphere test;
        // any rock within 10 units starts the hold.
        pRock->m_pCollisionModel->setTransform(&pRock->m_Transform.m_matWorld._11);
        if (pRock->m_pCollisionModel->sphereCollision(&m_Transform.m_vPosition.x, kHoldRadius)) {
            m_cHold = kHolding;
            hudSetMessage(kHoldMessage, 0.2f);
        }
    }
}

int CDiver::Render() {
    CGameApp& app = *g_pApp;
    // Only pass 1 with both buffers present sets colour B to the light for the draw, then to the
    // underwater scene's value after it.
    if (app.m_nRenderPass != 1 || !m_pVB[0] || !m_pIB) return CSceneObject::Render();
    static const D3DXVECTOR4 vLight(0.8f, 0.8f, 0.8f, 1.0f);
    app.m_pDevice->SetVertexShaderConstant(VSC_COLOR_B, &vLight, 1);
    const int hr = CSceneObject::Render();
    app.m_pDevice->SetVertexShaderConstant(VSC_COLOR_B, &app.m_UnderwaterScene.m_vC22, 1);
    return hr;
}
