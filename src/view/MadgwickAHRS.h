// Madgwick's gradient-descent orientation filter, MARG form (gyroscope, accelerometer,
// magnetometer). Pure arithmetic: no engine types, so it is tested and benchmarked alone.
#pragma once

namespace skymap {

class MadgwickAHRS {
public:
    explicit MadgwickAHRS(float samplePeriod = 1.0f / 30.0f, float beta = 1.0f)
        : SamplePeriod(samplePeriod), Beta(beta) {}

    float SamplePeriod;  // seconds between updates
    float Beta;          // gain of the gradient step (rad/s)
    // Orientation of the earth frame relative to the sensor frame, stored w, x, y, z.
    float Quaternion[4] = {1.0f, 0.0f, 0.0f, 0.0f};

    // g in rad/s; a and m in any unit (only their directions are used). A zero-length
    // accelerometer or magnetometer vector skips the update (the direction is unknown).
    void Update(float gx, float gy, float gz, float ax, float ay, float az, float mx, float my,
                float mz);
};

}  // namespace skymap
