/*
 * Fuses one gyroscope, accelerometer and magnetometer reading into the stored orientation. Update
 * uses the old quaternion to build a reference field, then measures how far predicted gravity and
 * field lie from the readings. The gradient of that error is set against the gyroscope's rate, and
 * the result is integrated over SamplePeriod. The quaternion is the only state Update changes, so
 * readings must come in time order, about SamplePeriod apart.
 */
#include "view/MadgwickAHRS.h"

#include <cmath>

namespace skymap {

void MadgwickAHRS::Update(float gx, float gy, float gz, float ax, float ay, float az, float mx,
                          float my, float mz) {
    float& q1 = Quaternion[0];  // w
    float& q2 = Quaternion[1];  // x
    float& q3 = Quaternion[2];  // y
    float& q4 = Quaternion[3];  // z

    const float aNorm = std::sqrt(ax * ax + ay * ay + az * az);
    const float mNorm = std::sqrt(mx * mx + my * my + mz * mz);
    // Returning here leaves the quaternion untouched, so the gyroscope reading is dropped too;
    // going on would divide by zero and leave NaN in the state for good.
    if (aNorm == 0.0f || mNorm == 0.0f) return;
    ax /= aNorm, ay /= aNorm, az /= aNorm;
    mx /= mNorm, my /= mNorm, mz /= mNorm;

    // Earth's field as seen through the current estimate: h = q m q*, then the reference
    // b = (sqrt(hx² + hy²), 0, hz) with the declination removed.
    const float hx = mx * (q1 * q1 + q2 * q2 - q3 * q3 - q4 * q4) + 2.0f * my * (q2 * q3 - q1 * q4) +
                     2.0f * mz * (q1 * q3 + q2 * q4);
    const float hy = 2.0f * mx * (q1 * q4 + q2 * q3) + my * (q1 * q1 - q2 * q2 + q3 * q3 - q4 * q4) +
                     2.0f * mz * (q3 * q4 - q1 * q2);
    const float bz = 2.0f * mx * (q2 * q4 - q1 * q3) + 2.0f * my * (q1 * q2 + q3 * q4) +
                     mz * (q1 * q1 - q2 * q2 - q3 * q3 + q4 * q4);
    // Turning the horizontal part onto x keeps its length: h = (0.48, 0.64, 0.6) gives b = (0.8,
    // 0, 0.6). Gravity alone cannot settle the heading; this reference does.
    const float bx = std::sqrt(hx * hx + hy * hy);

    // Objective: gravity (0, 0, 1) and b predicted in the sensor frame minus the measurements.
    const float fg1 = 2.0f * (q2 * q4 - q1 * q3) - ax;
    const float fg2 = 2.0f * (q1 * q2 + q3 * q4) - ay;
    const float fg3 = 2.0f * (0.5f - q2 * q2 - q3 * q3) - az;
    const float fb1 = 2.0f * bx * (0.5f - q3 * q3 - q4 * q4) + 2.0f * bz * (q2 * q4 - q1 * q3) - mx;
    const float fb2 = 2.0f * bx * (q2 * q3 - q1 * q4) + 2.0f * bz * (q1 * q2 + q3 * q4) - my;
    const float fb3 = 2.0f * bx * (q1 * q3 + q2 * q4) + 2.0f * bz * (0.5f - q2 * q2 - q3 * q3) - mz;

    // Gradient Jᵀ f of both objectives.
    float s1 = -2.0f * q3 * fg1 + 2.0f * q2 * fg2                                   //
               - 2.0f * bz * q3 * fb1 + (-2.0f * bx * q4 + 2.0f * bz * q2) * fb2   //
               + 2.0f * bx * q3 * fb3;
    float s2 = 2.0f * q4 * fg1 + 2.0f * q1 * fg2 - 4.0f * q2 * fg3                  //
               + 2.0f * bz * q4 * fb1 + (2.0f * bx * q3 + 2.0f * bz * q1) * fb2    //
               + (2.0f * bx * q4 - 4.0f * bz * q2) * fb3;
    float s3 = -2.0f * q1 * fg1 + 2.0f * q4 * fg2 - 4.0f * q3 * fg3                 //
               + (-4.0f * bx * q3 - 2.0f * bz * q1) * fb1                           //
               + (2.0f * bx * q2 + 2.0f * bz * q4) * fb2                            //
               + (2.0f * bx * q1 - 4.0f * bz * q3) * fb3;
    float s4 = 2.0f * q2 * fg1 + 2.0f * q3 * fg2                                    //
               + (-4.0f * bx * q4 + 2.0f * bz * q2) * fb1                           //
               + (-2.0f * bx * q1 + 2.0f * bz * q3) * fb2 + 2.0f * bx * q2 * fb3;
    const float sNorm = std::sqrt(s1 * s1 + s2 * s2 + s3 * s3 + s4 * s4);
    // Only the gradient's direction is kept, so the correction has size Beta however large the
    // error is. A zero gradient stays zero instead of becoming NaN.
    if (sNorm > 0.0f) s1 /= sNorm, s2 /= sNorm, s3 /= sNorm, s4 /= sNorm;

    // Rate of change: the gyroscope's q̇ = ½ q ⊗ (0, g), less the gradient step.
    const float d1 = 0.5f * (-q2 * gx - q3 * gy - q4 * gz) - Beta * s1;
    const float d2 = 0.5f * (q1 * gx + q3 * gz - q4 * gy) - Beta * s2;
    const float d3 = 0.5f * (q1 * gy - q2 * gz + q4 * gx) - Beta * s3;
    const float d4 = 0.5f * (q1 * gz + q2 * gy - q3 * gx) - Beta * s4;

    // q1 to q4 refer to the stored quaternion, so all four rates must be finished before the first
    // of these lines changes it.
    q1 += d1 * SamplePeriod;
    q2 += d2 * SamplePeriod;
    q3 += d3 * SamplePeriod;
    q4 += d4 * SamplePeriod;
    // The Euler step drifts off unit length, which the rotation formulas above rely on.
    const float qNorm = std::sqrt(q1 * q1 + q2 * q2 + q3 * q3 + q4 * q4);
    q1 /= qNorm, q2 /= qNorm, q3 /= qNorm, q4 /= qNorm;
}

}  // namespace skymap
