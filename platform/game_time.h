// Game time.
//
// Provides: the frame's scaled and unscaled step, the scaled time since the
// world started, the time scale (pause sets 0) and the frame counter, and the
// target frame rate, which is the display's frame cap (DisplaySettings in
// platform/engine_settings.h) under the name game code knows.
//
// Units: seconds. The scaled step is the raw step times the time scale; all
// game logic, timed sequences and tweens run on scaled time. Time is kept in
// double precision so that a long run keeps exact steps; frame steps handed
// to components are single precision.
//
// Threading: main loop only. Game logic never reads the wall clock.
#pragma once

namespace sky {

class GameTime {
public:
    // Starts a frame of rawDeltaSec real seconds.
    void BeginFrame(float rawDeltaSec);

    float DeltaTime() const { return deltaTimeSec; }
    float UnscaledDeltaTime() const { return unscaledDeltaTimeSec; }
    double Now() const { return timeSec; }
    double UnscaledNow() const { return unscaledTimeSec; }
    long long FrameCount() const { return frameCount; }

    float TimeScale() const { return timeScale; }
    void SetTimeScale(float scale) { timeScale = scale < 0.0f ? 0.0f : scale; }

    // Held (a full-screen ad over the game): the scaled step is 0 whatever
    // the time scale, which stays as the game set it; the unscaled step runs.
    void SetHeld(bool value) { held = value; }
    bool Held() const { return held; }

private:
    float deltaTimeSec = 0.0f;
    float unscaledDeltaTimeSec = 0.0f;
    double timeSec = 0.0;
    double unscaledTimeSec = 0.0;
    long long frameCount = 0;
    float timeScale = 1.0f;
    bool held = false;
};

// Two times closer than this are the same instant: waits and tweens end on the
// frame where their time is reached, whatever the rounding of the steps.
inline constexpr double kTimeEpsilonSec = 1e-6;

// The running world's time, for game code.
class Time {
public:
    static float DeltaTime();
    static double Now();
    static float TimeScale();
    static void SetTimeScale(float scale);
    static long long FrameCount();
    static float UnscaledDeltaTime();
};

// The frame cap under its game name: frames per second, -1 (or any value
// below 1) for none.
class Application {
public:
    static void SetTargetFrameRate(int framesPerSec);
    static int TargetFrameRate();
};

}  // namespace sky
