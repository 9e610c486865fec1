/*
 * Runs a second-order recursive filter over a stream of samples. The shape setters reduce
 * frequency, q and rate to five coefficients, and `process` combines these with the last two
 * inputs and outputs, so one object serves one stream. Changing the shape leaves that history
 * alone, which lets a sweep carry on without a restart.
 */
#pragma once

#include <cmath>

// Second-order filter (the usual audio cookbook forms). Set a shape, then feed samples one by
// one; the shape may change between samples for sweeps.
class Biquad {
  public:
    void lowpass(float frequency, float q, float rate) { set(frequency, q, rate, Shape::Low); }
    void highpass(float frequency, float q, float rate) { set(frequency, q, rate, Shape::High); }
    void bandpass(float frequency, float q, float rate) { set(frequency, q, rate, Shape::Band); }

    float process(float x) {
        float y = mB0 * x + mB1 * mX1 + mB2 * mX2 - mA1 * mY1 - mA2 * mY2;
        mX2 = mX1;
        mX1 = x;
        mY2 = mY1;
        mY1 = y;
        return y;
    }

  private:
    enum class Shape { Low, High, Band };

    void set(float frequency, float q, float rate, Shape shape) {
        // Capped at 0.45 of the rate, below the Nyquist limit: at rate 44100, a request for 30000
        // becomes 19845. `rate` and `q` are divisors, so neither may be zero.
        float w = 2.0f * 3.14159265358979f * std::fmin(frequency, rate * 0.45f) / rate;
        float alpha = std::sin(w) / (2.0f * q), c = std::cos(w);
        float a0 = 1.0f + alpha;
        switch (shape) {
        case Shape::Low:
            mB0 = mB2 = (1.0f - c) * 0.5f / a0;
            mB1 = (1.0f - c) / a0;
            break;
        case Shape::High:
            mB0 = mB2 = (1.0f + c) * 0.5f / a0;
            mB1 = -(1.0f + c) / a0;
            break;
        case Shape::Band:
            mB0 = alpha / a0;
            mB1 = 0.0f;
            mB2 = -alpha / a0;
            break;
        }
        mA1 = -2.0f * c / a0;
        mA2 = (1.0f - alpha) / a0;
    }

    // These defaults pass samples through unchanged until a shape is set.
    float mB0 = 1.0f, mB1 = 0.0f, mB2 = 0.0f, mA1 = 0.0f, mA2 = 0.0f;
    float mX1 = 0.0f, mX2 = 0.0f, mY1 = 0.0f, mY2 = 0.0f;
};
