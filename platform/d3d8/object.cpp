/*
 * Carries out the count steps that need a compare-exchange loop or both counters: a release and an
 * add-ref that never pass through zero, and deletion once the last binding goes with no public
 * count left.
 */
#include "d3d8/object.h"

namespace d3d8 {

ULONG RefObject::PublicRelease() {
    ULONG current = public_.load();
    while (current != 0 && !public_.compare_exchange_weak(current, current - 1)) {
    }
    if (current == 0) return 0;  // an extra Release: nothing left to drop
    if (current == 1) {
        OnPublicZero();
        return 0;
    }
    return current - 1;
}

bool RefObject::TryPublicAddRef() {
    ULONG current = public_.load();
    while (current != 0 && !public_.compare_exchange_weak(current, current + 1)) {
    }
    return current != 0;
}

void RefObject::BindRelease() {
    if (--bound_ == 0 && public_.load() == 0) delete this;
}

}  // namespace d3d8
