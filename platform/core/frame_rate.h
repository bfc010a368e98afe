// Frame-rate control of a unit: of every `src` pictures, `dst` go on.
#pragma once

namespace mpi::core {

class RateGate {
public:
    // -1/-1 (or any dst >= src) lets every picture pass; the first one always does.
    bool pass(int src, int dst) {
        if (src <= 0 || dst <= 0 || dst >= src) return true;
        credit_ -= dst;
        if (credit_ >= 0) return false;
        credit_ += src;
        return true;
    }
    void reset() { credit_ = 0; }

private:
    int credit_ = 0;
};

}  // namespace mpi::core
