// What a navigation fix can say. A receiver's number may hold anything (a damaged word, a field too long
// for its type): a value that no place, receiver or satellite geometry can have is no value, and the
// navigation getters give none rather than one the consoles, viewers and files would show.
#pragma once

#include <cmath>

namespace fixranges
{

// WGS 84 semi-major axis.
inline constexpr double kEarthRadiusM = 6378137.0;
// Nothing lies deeper below the ellipsoid than the Earth's centre, and no receiver has taken a GPS fix
// beyond the Moon's distance.
inline constexpr double kLowestHeightM = -kEarthRadiusM;
inline constexpr double kHighestHeightM = 4.0e8;
// A receiver in low orbit moves at about 7.8 km/s, and nothing that stays within the Moon's distance
// moves faster than the Earth's escape speed (11.2 km/s at the surface).
inline constexpr double kHighestSpeedMps = 12000.0;
// The geoid departs from the WGS 84 ellipsoid by less than 110 m anywhere; 150 m leaves room for any
// geoid model a receiver carries.
inline constexpr double kGeoidRangeM = 150.0;
// A pole or the antimeridian sent in radians may come back a hair beyond 90 or 180 degrees.
inline constexpr double kDegreesRounding = 1e-9;

// Each is false for NaN and the infinities.
inline bool IsHeight(double metres)
{
    return metres >= kLowestHeightM && metres <= kHighestHeightM;
}

inline bool IsLatLon(double latitudeDeg, double longitudeDeg)
{
    return std::fabs(latitudeDeg) <= 90.0 + kDegreesRounding &&
           std::fabs(longitudeDeg) <= 180.0 + kDegreesRounding;
}

// A speed over ground, m/s.
inline bool IsSpeed(double metresPerSecond)
{
    return metresPerSecond >= 0.0 && metresPerSecond <= kHighestSpeedMps;
}

// A course or heading, degrees from true north.
inline bool IsHeading(double degrees)
{
    return degrees >= 0.0 && degrees <= 360.0;
}

// A velocity of three components, m/s: each finite and the whole no faster than a receiver moves.
inline bool IsVelocity(double a, double b, double c)
{
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) &&
           std::sqrt(a * a + b * b + c * c) <= kHighestSpeedMps;
}

// A dilution of precision is a ratio of two positive spreads.
inline bool IsDop(double dop)
{
    return dop > 0.0 && std::isfinite(dop);
}

// The geoid's height above the ellipsoid (undulation, geoid separation), m.
inline bool IsUndulation(double metres)
{
    return std::fabs(metres) <= kGeoidRangeM;
}

} // namespace fixranges
