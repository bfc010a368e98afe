// AAC transport framing: ADTS headers and LATM/LOAS mux elements around raw
// data blocks, and finding frames in a byte stream.
#ifndef MPI_AAC_FRAMING_H
#define MPI_AAC_FRAMING_H

#include <cstddef>
#include <cstdint>

namespace mpi::aac {

enum class Transport { kAdts = 0, kLoas = 1, kLatm = 2 };

// What a frame header says about the stream.
struct StreamFacts {
    int object_type;     // 2 for AAC-LC
    int sampling_index;  // index into the standard rate table
    int channels;        // channel configuration 1 or 2
};

// Index of a sample rate in the standard table, or -1.
int sampling_index(int rate);

// Frames one raw data block into out; returns the framed length, or -1 when
// it does not fit in capacity.
int write_frame(Transport transport, const StreamFacts& facts, const uint8_t* raw, size_t raw_len,
                uint8_t* out, size_t capacity);

// Bytes needed to read a frame header of the transport.
size_t header_bytes(Transport transport);

// When data (at least header_bytes long) begins a plausible frame header,
// the whole frame's length; otherwise 0.
size_t frame_length_at(Transport transport, const uint8_t* data);

}  // namespace mpi::aac

#endif
