// Two- and three-component float vectors: the plain values of every geometric
// computation. No ownership, no allocation, no virtual operations; every
// function is pure and callable from any thread. The ground plane is x-y and z
// is height, so a Vector2 is the x-y projection of a Vector3.
// "Out" parameters are written and also returned, so calls can be chained.
// They sit at the bottom with the other plain values because the reflection
// layer binds them; their structured-text reads live with the reader (data).
#pragma once

class eSDLReader;

struct Vector2
{
    float x = 0.0f, y = 0.0f;

    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}

    static const Vector2 Zero;
    static const Vector2 UnitX;

    static constexpr Vector2 Add(const Vector2& a, const Vector2& b) { return {a.x + b.x, a.y + b.y}; }
    static constexpr Vector2 Subtract(const Vector2& a, const Vector2& b) { return {a.x - b.x, a.y - b.y}; }
    static constexpr Vector2 Scale(const Vector2& v, float s) { return {v.x * s, v.y * s}; }
    static constexpr Vector2 Negate(const Vector2& v) { return {-v.x, -v.y}; }
    static constexpr float Dot(const Vector2& a, const Vector2& b) { return a.x * b.x + a.y * b.y; }
    static constexpr float Cross(const Vector2& a, const Vector2& b) { return a.x * b.y - a.y * b.x; }
    // (v.y, -v.x): turned by -90 degrees.
    static constexpr Vector2 Perpendicular(const Vector2& v) { return {v.y, -v.x}; }
    // (-v.y, v.x): turned by +90 degrees.
    static constexpr Vector2 PerpendicularLeft(const Vector2& v) { return {-v.y, v.x}; }
    static constexpr Vector2 Lerp(const Vector2& a, const Vector2& b, float t)
    {
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    }
    static float Distance(const Vector2& a, const Vector2& b);
    static float Angle(const Vector2& v);
    static Vector2 FromPolar(float angle, float length);
    static Vector2 FromPolar(float angle, float length, const Vector2& origin);
    static bool WithinSquare(const Vector2& a, const Vector2& b, float d);
    static bool WithinSquare(const Vector2& v, float d);
    // out = src scaled to length; a near-zero source gives (1, 0), unscaled.
    // Returns the source's length (0 when degenerate).
    static float NormalizeFrom(Vector2& out, const Vector2& src, float length);
    // Two numbers x, y from the structured text reader.
    static Vector2 Read(eSDLReader& reader);

    // In place; same degenerate rule as NormalizeFrom.
    float Normalize(float length = 1.0f);
    float LengthSq() const { return x * x + y * y; }
    float Length() const;

    constexpr Vector2& operator+=(const Vector2& v) { x += v.x; y += v.y; return *this; }
    constexpr Vector2& operator-=(const Vector2& v) { x -= v.x; y -= v.y; return *this; }
    constexpr Vector2& operator*=(float s) { x *= s; y *= s; return *this; }
    friend constexpr Vector2 operator+(const Vector2& a, const Vector2& b) { return Add(a, b); }
    friend constexpr Vector2 operator-(const Vector2& a, const Vector2& b) { return Subtract(a, b); }
    friend constexpr Vector2 operator-(const Vector2& v) { return Negate(v); }
    friend constexpr Vector2 operator*(const Vector2& v, float s) { return Scale(v, s); }
    friend constexpr Vector2 operator*(float s, const Vector2& v) { return Scale(v, s); }
    friend constexpr bool operator==(const Vector2& a, const Vector2& b) { return a.x == b.x && a.y == b.y; }
};

inline constexpr Vector2 Vector2::Zero{0.0f, 0.0f};
inline constexpr Vector2 Vector2::UnitX{1.0f, 0.0f};

struct Vector3
{
    float x = 0.0f, y = 0.0f, z = 0.0f;

    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    static const Vector3 Zero;
    static const Vector3 One;
    static const Vector3 UnitX;
    static const Vector3 UnitY;
    static const Vector3 UnitZ;

    static constexpr Vector3 Add(const Vector3& a, const Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    static constexpr Vector3 Sub(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    static constexpr float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    static constexpr Vector3 Cross(const Vector3& a, const Vector3& b)
    {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    // v * (1/s): one reciprocal multiplied into each component.
    static Vector3& Divide(Vector3& out, const Vector3& v, float s);
    // v without its component along axis (axis taken as given, not normalised).
    static Vector3& RemoveAxis(Vector3& out, const Vector3& v, const Vector3& axis);
    static float Distance(const Vector3& a, const Vector3& b);
    static constexpr float DistanceSq(const Vector3& a, const Vector3& b)
    {
        return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z);
    }
    // Strictly inside: a point exactly at distance r is not within.
    static constexpr bool WithinDistance(const Vector3& a, const Vector3& b, float r) { return r * r > DistanceSq(a, b); }
    static constexpr bool NotEqual(const Vector3& a, const Vector3& b) { return a.x != b.x || a.y != b.y || a.z != b.z; }
    static constexpr bool Equals(const Vector3& a, const Vector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
    // Scales v in place to length, returns its previous length. A squared
    // length not above 1e-10 gives (0, 0, length) and returns 0.
    static float Normalize(Vector3& v, float length = 1.0f);
    static float NormalizeFrom(Vector3& out, const Vector3& src, float length = 1.0f);
    // Three numbers x, y, z from the structured text reader.
    static Vector3 Read(eSDLReader& reader);

    constexpr float LengthSq() const { return x * x + y * y + z * z; }
    float Length() const;
    // No component is infinite or NaN.
    bool IsFinite() const;
    constexpr Vector2 XY() const { return {x, y}; }

    constexpr Vector3& operator+=(const Vector3& v) { x += v.x; y += v.y; z += v.z; return *this; }
    constexpr Vector3& operator-=(const Vector3& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    constexpr Vector3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    friend constexpr Vector3 operator+(const Vector3& a, const Vector3& b) { return Add(a, b); }
    friend constexpr Vector3 operator-(const Vector3& a, const Vector3& b) { return Sub(a, b); }
    friend constexpr Vector3 operator-(const Vector3& v) { return {-v.x, -v.y, -v.z}; }
    friend constexpr Vector3 operator*(const Vector3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
    friend constexpr Vector3 operator*(float s, const Vector3& v) { return {v.x * s, v.y * s, v.z * s}; }
    friend constexpr bool operator==(const Vector3& a, const Vector3& b) { return Equals(a, b); }
};

inline constexpr Vector3 Vector3::Zero{0.0f, 0.0f, 0.0f};
inline constexpr Vector3 Vector3::One{1.0f, 1.0f, 1.0f};
inline constexpr Vector3 Vector3::UnitX{1.0f, 0.0f, 0.0f};
inline constexpr Vector3 Vector3::UnitY{0.0f, 1.0f, 0.0f};
inline constexpr Vector3 Vector3::UnitZ{0.0f, 0.0f, 1.0f};
