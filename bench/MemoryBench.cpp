// Bytes a canvas holds: counted by replacing the global operator new and
// delete, so every allocation of the canvas, its surface, tips and windows
// (and of the standard containers they live in) is seen.
//   - a 1920 x 1080 canvas after 10 contacts have drawn at once (ids 1..10);
//   - a canvas after 10,000 successive contacts (ids 1..10000, one short
//     stroke each, up to four at once), every pen type, measured on the canvas
//     directly: every new id gets its own tip and spline window for the
//     canvas's lifetime (the seconds column shows that a contact costs the
//     same however many came before);
//   - the same 10,000 touches through the view's contact slots, the path the
//     program takes: each touch draws with the lowest free slot, so the canvas
//     keeps only as many tips as fingers were down at once.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "bench/StrokeSet.h"
#ifdef INKORA_BENCH_CONTACT_SLOTS
#include "shell/TouchDispatch.h"
#endif

namespace {

long long g_live = 0;
constexpr size_t kHeader = 16;   // keeps the block 16-byte aligned

void* Allocate(size_t size)
{
    auto* block = static_cast<char*>(std::malloc(size + kHeader));
    if (!block)
        return nullptr;
    *reinterpret_cast<size_t*>(block) = size;
    g_live += (long long)size;
    return block + kHeader;
}

void Release(void* p)
{
    if (!p)
        return;
    char* block = static_cast<char*>(p) - kHeader;
    g_live -= (long long)*reinterpret_cast<size_t*>(block);
    std::free(block);
}

} // namespace

void* operator new(size_t size)
{
    if (void* p = Allocate(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }

using namespace inkbench;

namespace {

void Report(const char* what, long long held, size_t surface, double seconds)
{
    std::printf("%-44s %12lld %12zu %12lld %9.3f\n", what, held, surface, held - (long long)surface, seconds);
}

// The thread's CPU seconds since a start taken with Now(): waits for a
// processor on a shared machine do not count.
double Now()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double Seconds(double since)
{
    return Now() - since;
}

} // namespace

int main()
{
    const StrokeSet fingers = MakeTenFingerSet(kSeed + 1, 1);
    std::printf("bytes held by one 1920x1080 canvas (heap, counted by operator new)\n");
    std::printf("%-44s %12s %12s %12s %9s\n", "after", "held", "surface", "beyond", "cpu s");
    for (int pen : kPenTypes) {
        for (int width : {9, 20}) {
            const long long before = g_live;
            const double start = Now();
            auto* bench = new BenchCanvas(pen, width);
            PlayEvents(bench->canvas, fingers);
            char what[64];
            std::snprintf(what, sizeof what, "10 contacts, %s width %d", PenName(pen), width);
            Report(what, g_live - before, bench->SurfaceBytes(), Seconds(start));
            delete bench;
        }
    }
    // Up to four contacts draw at once, so strokes are in progress whenever a
    // new contact arrives; the cost of a contact must not grow with those before.
    const StrokeSet many = MakeManyContactSet(10000);
    for (int pen : kPenTypes) {
        const long long before = g_live;
        const double start = Now();
        auto* bench = new BenchCanvas(pen, 9);
        PlayEvents(bench->canvas, many);
        char what[64];
        std::snprintf(what, sizeof what, "10000 successive contacts, %s width 9", PenName(pen));
        Report(what, g_live - before, bench->SurfaceBytes(), Seconds(start));
        delete bench;
    }
#ifdef INKORA_BENCH_CONTACT_SLOTS
    for (int pen : {PENTYPE_PEN, PENTYPE_BRUSH}) {
        const long long before = g_live;
        const double start = Now();
        auto* bench = new BenchCanvas(pen, 9);
        auto* contacts = new CTouchContacts;
        // System ids keep growing, as touch systems hand them out; two fingers
        // overlap now and then.
        for (uint32_t touch = 1000; touch < 1000 + 10000; touch += 2) {
            const int x = int(touch * 37 % 1800) + 60, y = int(touch * 101 % 960) + 60;
            const DWORD a = contacts->Down(touch, POINT{x, y});
            const DWORD b = contacts->Down(touch + 1, POINT{x, y + 40});
            bench->canvas.PenDown(x, y, a);
            bench->canvas.PenDown(x, y + 40, b);
            bench->canvas.PenMove(POINT{x + 7, y + 2}, contacts->Move(touch, POINT{x + 7, y + 2}));
            bench->canvas.PenMove(POINT{x + 7, y + 42}, contacts->Move(touch + 1, POINT{x + 7, y + 42}));
            bench->canvas.PenUp(x + 7, y + 2, contacts->Up(touch));
            bench->canvas.PenUp(x + 7, y + 42, contacts->Up(touch + 1));
        }
        char what[64];
        std::snprintf(what, sizeof what, "10000 touches via contact slots, %s w9", PenName(pen));
        Report(what, g_live - before - (long long)sizeof(CTouchContacts), bench->SurfaceBytes(), Seconds(start));
        std::printf("%-44s %12zu\n", "  tips held", bench->canvas.m_tips.size());
        delete contacts;
        delete bench;
    }
#endif
    return 0;
}
