// The engine event record.
//
// Six words: id, parameter A, target, parameters B, C, D. Parameter words are
// pointer-sized so that a pointer fits where the id's contract puts one. A
// sender fills a message on the stack and either sends it at once (to one
// target, or with a null target to every subscriber of the id) or posts a
// copy for delivery at the start of the next quant. Begin/end pairs carry 0
// and 1 in parameter B. Words a sender leaves unset are not read. Main thread.
#pragma once

#include <cstdint>

class eEventable;

struct eEventMessage
{
    int32_t id = 0;          // 0 marks a cancelled posted message
    intptr_t a = 0;
    eEventable* target = nullptr;
    intptr_t b = 0;
    intptr_t c = 0;
    intptr_t d = 0;

    eEventMessage() = default;
    explicit eEventMessage(int32_t id, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0, intptr_t d = 0)
        : id(id), a(a), b(b), c(c), d(d) {}

    // Delivers at once; returns when every receiver has returned.
    void Send(eEventable* to = nullptr);
    // Queues a copy for the next DispatchPending.
    void Post(eEventable* to = nullptr);

    template <class T> static intptr_t FromPointer(T* p) { return reinterpret_cast<intptr_t>(p); }
    template <class T> static T* ToPointer(intptr_t word) { return reinterpret_cast<T*>(word); }
};
