#pragma once

// Conventions of the whole math layer (fixed here once):
// - Matrix2/3/4 store their entries row by row; M(row, col) and M[row][col].
// - Matrix3 multiplies column vectors (M * v); the renderer uses Matrix4 with
//   row vectors (p * M) so that a translation lives in row 3.
// - Quaternion components are ordered (w, x, y, z).
// - Vector::Normalize returns the former length; a vector of length 0, or whose
//   reciprocal length is not finite, becomes the zero vector and 0 is returned.
// - Matrix2/3/4 Inverse give the zero matrix when the determinant is lost in the
//   cancellation of its terms (|det| <= ZERO_TOLERANCE times the sum of their
//   absolute values): scene coordinates may be in any unit, so no tolerance that
//   sees them is absolute.
// - GMatrix inversion is Gauss-Jordan with full pivoting and reports failure.

#include <cfloat>
#include <cmath>
#include <cstdlib>

namespace Wm4 {

template <class Real>
class Math {
public:
    static constexpr Real EPSILON = sizeof(Real) == sizeof(float) ? Real(FLT_EPSILON) : Real(DBL_EPSILON);
    static constexpr Real ZERO_TOLERANCE = sizeof(Real) == sizeof(float) ? Real(1e-06) : Real(1e-08);
    static constexpr Real MAX_REAL = sizeof(Real) == sizeof(float) ? Real(FLT_MAX) : Real(DBL_MAX);
    static constexpr Real PI = Real(3.14159265358979323846);
    static constexpr Real TWO_PI = Real(2.0 * 3.14159265358979323846);
    static constexpr Real HALF_PI = Real(0.5 * 3.14159265358979323846);
    static constexpr Real INV_PI = Real(1.0 / 3.14159265358979323846);
    static constexpr Real INV_TWO_PI = Real(1.0 / (2.0 * 3.14159265358979323846));
    static constexpr Real DEG_TO_RAD = Real(3.14159265358979323846 / 180.0);
    static constexpr Real RAD_TO_DEG = Real(180.0 / 3.14159265358979323846);
    static constexpr Real LN_2 = Real(0.69314718055994530942);
    static constexpr Real LN_10 = Real(2.30258509299404568402);
    static constexpr Real INV_LN_2 = Real(1.0 / 0.69314718055994530942);
    static constexpr Real INV_LN_10 = Real(1.0 / 2.30258509299404568402);

    // Clamped to the domain, so rounding just outside [-1, 1] gives 0 or PI
    // instead of NaN.
    static Real ACos(Real value)
    {
        if (-Real(1) < value) {
            return value < Real(1) ? std::acos(value) : Real(0);
        }
        return PI;
    }
    static Real ASin(Real value)
    {
        if (-Real(1) < value) {
            return value < Real(1) ? std::asin(value) : HALF_PI;
        }
        return -HALF_PI;
    }
    static Real ATan(Real value) { return std::atan(value); }
    static Real ATan2(Real y, Real x) { return std::atan2(y, x); }
    static Real Ceil(Real value) { return std::ceil(value); }
    static Real Cos(Real value) { return std::cos(value); }
    static Real Exp(Real value) { return std::exp(value); }
    static Real FAbs(Real value) { return std::fabs(value); }
    static Real Floor(Real value) { return std::floor(value); }
    static Real FMod(Real x, Real y) { return std::fmod(x, y); }
    static Real InvSqrt(Real value) { return Real(1) / std::sqrt(value); }
    static Real Log(Real value) { return std::log(value); }
    static Real Log2(Real value) { return std::log2(value); }
    static Real Log10(Real value) { return std::log10(value); }
    static Real Pow(Real base, Real exponent) { return std::pow(base, exponent); }
    static Real Sin(Real value) { return std::sin(value); }
    static Real Sqr(Real value) { return value * value; }
    static Real Sqrt(Real value) { return std::sqrt(value); }
    static Real Tan(Real value) { return std::tan(value); }

    static int Sign(int value) { return value > 0 ? 1 : (value < 0 ? -1 : 0); }
    static Real Sign(Real value) { return value > Real(0) ? Real(1) : (value < Real(0) ? -Real(1) : Real(0)); }

    // Process-wide rand() stream: cheap jitter, not for anything that must be reproducible
    // across threads.
    static Real UnitRandom(unsigned int seed = 0)
    {
        if (seed > 0) {
            std::srand(seed);
        }
        return Real(std::rand()) / Real(RAND_MAX);
    }
    static Real SymmetricRandom(unsigned int seed = 0) { return Real(2) * UnitRandom(seed) - Real(1); }
    static Real IntervalRandom(Real min, Real max, unsigned int seed = 0)
    {
        return min + (max - min) * UnitRandom(seed);
    }
};

typedef Math<float> Mathf;
typedef Math<double> Mathd;

} // namespace Wm4

// Literal forms for code that wants plain constants rather than the class members.
#define WM4_PI 3.14159265358979323846
#define WM4_TWO_PI (2.0 * WM4_PI)
#define WM4_HALF_PI (0.5 * WM4_PI)
#define WM4_INV_PI (1.0 / WM4_PI)
#define WM4_DEG_TO_RAD (WM4_PI / 180.0)
#define WM4_RAD_TO_DEG (180.0 / WM4_PI)
