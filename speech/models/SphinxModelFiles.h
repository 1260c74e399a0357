#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace speech {

// The binary parameter files of a Sphinx acoustic model ("means", "variances",
// "mixture_weights", "transition_matrices") and the compressed mixture weights
// ("sendump") that PocketSphinx models ship instead of the last-but-one.
namespace sphinxfiles {

// The shape of a parameter file: its leading dimensions (for Gaussian files also the
// vector length of each feature stream) and the number of values it holds.
struct Shape {
    std::vector<uint32_t> dims;
    std::vector<uint32_t> streamLengths; // Gaussian files only
    uint64_t values = 0;
    bool operator==(const Shape &) const = default;
};

enum class Kind { Gaussians, ThreeDimensional };

// Reads and checks a parameter file: the header, the byte-order mark, the dimensions,
// the exact size, and that every value is a finite number. False with a reason on any
// fault.
bool readShape(const QString &path, Kind kind, Shape *shape, QString *error);

// The dimensions of a sendump: mixture weights per senone, feature streams, codewords.
struct SendumpShape {
    uint32_t senones = 0;
    uint32_t streams = 0;
    uint32_t codewords = 0;
};
bool readSendumpShape(const QString &path, SendumpShape *shape, QString *error);

// Writes the mixture weights that a sendump holds as a "mixture_weights" file: each
// byte b is the weight 1.0001^-(b << shift), renormalised per senone and stream. The
// sendump describes its own layout in its header (streams, shift, clustering): its
// weights are stored one byte each, or, clustered, as 4-bit indices into a table of
// sixteen such bytes (as in CMU Sphinx's semi-continuous Mandarin model).
bool writeMixtureWeights(const QString &sendump, const QString &out, QString *error);

} // namespace sphinxfiles
} // namespace speech
