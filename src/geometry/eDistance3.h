// Core distances of the swept-sphere volumes (point, segment, rectangle in
// every combination) and the map-plane segment distance of capsule areas.
// Each 3-D routine fills a Distance3 record with the squared distance and
// the closest points of both sides; the intersection dispatch uses the one
// shared record (main thread only). Closed-form, no allocation.
#pragma once

#include "geometry/eRectangle3.h"
#include "geometry/eSegment.h"

float SegmentDistanceSquared2(const Segment2& a, const Segment2& b);

struct Distance3
{
    struct eSide
    {
        float u = 0.0f, v = 0.0f;
        Vector3 point;
    };

    float squaredDistance = 0.0f;
    Vector3 difference; // second side's point minus the first side's, unless a routine says otherwise
    eSide first, second;

    // The record shared by the intersection dispatch.
    static Distance3& Shared();

    float PointPoint(const Vector3& p, const Vector3& q);
    float SegmentPoint(const Segment3& segment, const Vector3& p);
    float SegmentSegment(const Segment3& a, const Segment3& b);
    float RectanglePoint(const Rectangle3& rectangle, const Vector3& p);
    float RectangleSegment(const Rectangle3& rectangle, const Segment3& segment);
    float RectangleRectangle(const Rectangle3& a, const Rectangle3& b);
    // Exchanges the sides and negates the difference.
    void Swap();

    // Closest parameters of edge C + s*u (s in 0..edgeLength) and segment
    // P + t*v (t in 0..segmentLength), from c = u.v, d = (P-C).u, e = (P-C).v.
    static void ClampSegmentParams(float edgeLength, float segmentLength, float c, float d, float e, float& s, float& t);
};
