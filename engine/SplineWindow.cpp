#include "engine/SplineWindow.h"

#include <cstddef>

CSplineWindow::CSplineWindow(int32_t degree)
    : m_bEndValid(false),
      m_ptLast(),
      m_endPoint(),
      m_nLastZ(0),
      m_nDegree(degree < 1 ? 1 : degree),
      m_pKnots(new float[std::size_t(2 * m_nDegree + 2)]),
      m_nCount(0),
      m_pSamples(new tagFPOINT3[std::size_t(m_nDegree + 1)]),
      m_pWork(new tagFPOINT3[std::size_t(m_nDegree + 1)])
{
    for (int i = 0; i < 2 * m_nDegree + 2; ++i)
        m_pKnots[i] = float(i - m_nDegree);
}

CSplineWindow::~CSplineWindow()
{
    delete[] m_pWork;
    delete[] m_pSamples;
    delete[] m_pKnots;
}

bool CSplineWindow::Push(tagFPOINT3 p)
{
    if (p.z < 0)
        p.z = 0;
    const int n = m_nDegree;
    if (m_nCount < n + 1) {
        m_pSamples[m_nCount++] = p;
        return m_nCount == n + 1;
    }
    for (int i = 1; i <= n; ++i)
        m_pSamples[i - 1] = m_pSamples[i];
    m_pSamples[n] = p;
    return true;
}

bool CSplineWindow::Push(int x, int y, int z)
{
    return Push(tagFPOINT3{float(x), float(y), float(z)});
}

// de Boor's algorithm on the span [knot[n], knot[n+1]] = [0, 1]. Every level is
// stored in single precision, so consecutive spans meet at the same floats as
// the renderer's stored end points.
void CSplineWindow::Evaluate(float t, tagFPOINT3* out)
{
    const int n = m_nDegree;
    if (n == 3) {
        EvaluateCubic(t, out);
        return;
    }
    for (int i = 0; i <= n; ++i)
        m_pWork[i] = m_pSamples[i];
    for (int r = 1; r <= n; ++r) {
        for (int i = n; i >= r; --i) {
            const float alpha = (t - m_pKnots[i]) / (m_pKnots[i + n - r + 1] - m_pKnots[i]);
            const float beta = 1 - alpha;
            tagFPOINT3& w = m_pWork[i];
            const tagFPOINT3& prev = m_pWork[i - 1];
            w.x = alpha * w.x + beta * prev.x;
            w.y = alpha * w.y + beta * prev.y;
            w.z = alpha * w.z + beta * prev.z;
        }
    }
    if (out)
        *out = m_pWork[n];
}

// The loop above for n = 3, unrolled with the levels in locals (the same
// operations on the same floats, in the same order): every span of every
// stroke is evaluated this way, several times.
void CSplineWindow::EvaluateCubic(float t, tagFPOINT3* out)
{
    const float* k = m_pKnots;
    tagFPOINT3 w0 = m_pSamples[0], w1 = m_pSamples[1], w2 = m_pSamples[2], w3 = m_pSamples[3];
    auto mix = [t, k](tagFPOINT3& w, const tagFPOINT3& prev, int i, int r) {
        const float alpha = (t - k[i]) / (k[i + 3 - r + 1] - k[i]);
        const float beta = 1 - alpha;
        w.x = alpha * w.x + beta * prev.x;
        w.y = alpha * w.y + beta * prev.y;
        w.z = alpha * w.z + beta * prev.z;
    };
    mix(w3, w2, 3, 1);
    mix(w2, w1, 2, 1);
    mix(w1, w0, 1, 1);
    mix(w3, w2, 3, 2);
    mix(w2, w1, 2, 2);
    mix(w3, w2, 3, 3);
    m_pWork[0] = w0;
    m_pWork[1] = w1;
    m_pWork[2] = w2;
    m_pWork[3] = w3;
    if (out)
        *out = w3;
}

void CSplineWindow::Reset()
{
    m_nCount = 0;
    m_bEndValid = false;
}
