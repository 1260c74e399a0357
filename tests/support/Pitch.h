#pragma once
// The pitch of recorded speech: the median fundamental frequency of its voiced frames
// (40 ms every 20 ms), each found by normalised autocorrelation between 60 and 500 Hz.

#include <QList>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

// 0 when fewer than ten frames are clearly voiced.
inline double medianPitchHz(const int16_t *pcm, std::size_t count, int sampleRate)
{
    const int frame = sampleRate / 25, hop = sampleRate / 50;
    const int longest = sampleRate / 60, shortest = sampleRate / 500;
    QList<double> f0;
    for (std::size_t at = 0; at + std::size_t(frame + longest) < count; at += std::size_t(hop)) {
        const int16_t *x = pcm + at;
        double energy = 0;
        for (int i = 0; i < frame; ++i)
            energy += double(x[i]) * x[i];
        if (std::sqrt(energy / frame) < 800)
            continue;
        int bestLag = 0;
        double best = 0;
        for (int lag = shortest; lag <= longest; ++lag) {
            double sum = 0, b = 0;
            for (int i = 0; i < frame; ++i) {
                sum += double(x[i]) * x[i + lag];
                b += double(x[i + lag]) * x[i + lag];
            }
            const double r = sum / std::sqrt(energy * b + 1);
            if (r > best) {
                best = r;
                bestLag = lag;
            }
        }
        if (best > 0.6)
            f0.append(double(sampleRate) / bestLag);
    }
    if (f0.size() < 10)
        return 0;
    std::sort(f0.begin(), f0.end());
    return f0[f0.size() / 2];
}
