// Writes fields most significant bit first into a byte buffer of fixed size.
#ifndef MPI_AAC_BIT_WRITER_H
#define MPI_AAC_BIT_WRITER_H

#include <cstddef>
#include <cstdint>

namespace mpi::aac {

class BitWriter {
public:
    BitWriter(uint8_t* out, size_t capacity) : out_(out), capacity_(capacity) {}

    // Appends the low `bits` bits of value; past the capacity it only marks
    // the writer as overflowed.
    void put(uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) put_bit((value >> i) & 1u);
    }

    void put_bytes(const uint8_t* data, size_t count) {
        if (bit_ % 8 == 0 && bit_ / 8 + count <= capacity_) {
            for (size_t i = 0; i < count; ++i) out_[bit_ / 8 + i] = data[i];
            bit_ += count * 8;
            return;
        }
        for (size_t i = 0; i < count; ++i) put(data[i], 8);
    }

    // Pads with zero bits to the next byte boundary.
    void align() {
        while (bit_ % 8 != 0) put_bit(0);
    }

    size_t bytes() const { return (bit_ + 7) / 8; }
    bool overflowed() const { return overflow_; }

private:
    void put_bit(uint32_t b) {
        const size_t byte = bit_ / 8;
        if (byte >= capacity_) {
            overflow_ = true;
            return;
        }
        const uint8_t mask = static_cast<uint8_t>(0x80u >> (bit_ % 8));
        if (b) {
            out_[byte] = static_cast<uint8_t>(out_[byte] | mask);
        } else {
            out_[byte] = static_cast<uint8_t>(out_[byte] & ~mask);
        }
        ++bit_;
    }

    uint8_t* out_;
    size_t capacity_;
    size_t bit_ = 0;
    bool overflow_ = false;
};

}  // namespace mpi::aac

#endif
