// A contact's sliding window over its newest n+1 samples, the control points of
// one span of a uniform B-spline of degree n (the engine uses cubics).
//
//   CSplineWindow w(3);
//   w.Push(0, 0, 0); w.Push(0, 0, 0); w.Push(0, 0, 0);   // false, false, false
//   if (w.Push(10, 4, 0)) { tagFPOINT3 p; w.Evaluate(0.5f, &p); }
#pragma once

#include <cstdint>

#include "platform/WinTypes.h"

struct tagFPOINT3 {
    float x = 0;
    float y = 0;
    float z = 0;   // pressure
};

class CSplineWindow {
public:
    explicit CSplineWindow(int32_t degree);
    ~CSplineWindow();
    CSplineWindow(const CSplineWindow&) = delete;
    CSplineWindow& operator=(const CSplineWindow&) = delete;

    // Appends a sample (negative pressure stored as 0); true when the window is full.
    bool Push(tagFPOINT3 p);
    bool Push(int x, int y, int z);
    // The point of the current span at parameter t (de Boor, single precision).
    void Evaluate(float t, tagFPOINT3* out);
    void Reset();

    bool m_bEndValid;
    POINT m_ptLast;
    tagFPOINT3 m_endPoint;
    int32_t m_nLastZ;
    int32_t m_nDegree;
    float* m_pKnots;
    int32_t m_nCount;
    tagFPOINT3* m_pSamples;
    tagFPOINT3* m_pWork;

private:
    void EvaluateCubic(float t, tagFPOINT3* out);
};
