/*
 * Synthesises an instrumental track from sine tones and noise, one sample at a time. render
 * returns one stereo sample at time t from a pad, an arpeggio, bass, kick, hi-hat and bell. Each
 * part except the pad is switched on or off by bar number, so the arrangement is fixed by bar, and
 * the same inputs always give the same samples. synthesise_track calls render for every frame,
 * applies fades and soft clipping, and maps the stereo pair onto any channel count.
 */
#include "track_synth.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

// So a bar lasts 2.5 s and the four-chord cycle lasts 10 s.
constexpr double kBeat = 0.625;  // 96 beats per minute
constexpr double kBar = 4 * kBeat;
constexpr double kTwoPi = 2 * std::numbers::pi;

struct Chord {
  std::array<int, 3> notes;  // MIDI note numbers
  // MIDI note of the bass.
  int bass;
};

// Am, F, C, G: one chord per bar.
constexpr std::array<Chord, 4> kProgression{{
    {{57, 60, 64}, 45},
    {{53, 57, 60}, 41},
    {{55, 60, 64}, 48},
    {{55, 59, 62}, 43},
}};

// Two bars of the bell tune, one note per beat, -1 for a rest.
constexpr std::array<int, 8> kMelody{76, 72, 74, 76, 77, 76, 72, -1};
// The answering phrase, in the same layout as kMelody.
constexpr std::array<int, 8> kMelodyAnswer{74, 71, 72, 74, 72, 69, -1, -1};

// Equal temperament with note 69 at 440 Hz: note 57 gives 220 Hz and note 76 about 659 Hz.
double frequency(int note) { return 440.0 * std::exp2((note - 69) / 12.0); }

// A linear rise over attack seconds times an exponential decay; silent before the onset.
double envelope(double since, double attack, double decay) {
  if (since < 0) return 0;
  return std::min(1.0, since / attack) * std::exp(-since * decay);
}

// Half-open: bars first through last - 1.
bool in_bars(int bar, int first, int last) { return bar >= first && bar < last; }

// Deterministic white noise for the hi-hat.
double noise(uint64_t n) {
  n = (n ^ 0x9E3779B97F4A7C15ull) * 0xBF58476D1CE4E5B9ull;
  n = (n ^ (n >> 31)) * 0x94D049BB133111EBull;
  // The top 53 bits scaled to [0, 2), then shifted to [-1, 1).
  return static_cast<double>(n >> 11) / static_cast<double>(1ull << 52) - 1.0;
}

struct StereoSample {
  double left = 0;
  double right = 0;
};

StereoSample render(double t, uint64_t frame) {
  // t is never negative, so the cast floors.
  const int bar = static_cast<int>(t / kBar);
  const double in_bar = t - bar * kBar;
  const Chord& chord = kProgression[static_cast<size_t>(bar) % kProgression.size()];
  // bar + 3 picks the chord before bar's without going negative.
  const Chord& previous = kProgression[static_cast<size_t>(bar + 3) % kProgression.size()];
  StereoSample out;

  // Pad: each chord fades in over the fading previous one; slightly detuned
  // voices left and right make it wide.
  const double fade = std::min(1.0, in_bar / 0.4);
  for (int voice = 0; voice < 3; ++voice) {
    for (const auto& [notes, weight] : {std::pair{&chord, fade}, std::pair{&previous, 1.0 - fade}}) {
      // Bar 0 has no previous chord.
      if (weight <= 0 || (notes == &previous && bar == 0)) continue;
      const double f = frequency(notes->notes[static_cast<size_t>(voice)]);
      const double tone_l = std::sin(kTwoPi * f * 0.9985 * t) + 0.25 * std::sin(kTwoPi * 2 * f * t);
      const double tone_r = std::sin(kTwoPi * f * 1.0015 * t) + 0.25 * std::sin(kTwoPi * 2 * f * t);
      out.left += 0.055 * weight * tone_l;
      out.right += 0.055 * weight * tone_r;
    }
  }

  // Notes ring on past the next onset, so each one also sounds its
  // predecessor's tail instead of cutting it off with a click.
  for (int back = 0; back < 2; ++back) {
    // Arpeggio in eighth notes over the chord an octave up, panned left and right.
    const double step_length = kBeat / 2;
    // back 0 is the latest onset and back 1 the one before it.
    const double onset = (std::floor(t / step_length) - back) * step_length;
    const int onset_bar = static_cast<int>(std::floor(onset / kBar));
    // Bars 24 to 27 drop the arpeggio and the bass.
    if (onset < 0 || in_bars(onset_bar, 24, 28)) continue;
    constexpr std::array<int, 8> kPattern{0, 1, 2, 3, 2, 1, 0, 1};
    const Chord& played = kProgression[static_cast<size_t>(onset_bar) % kProgression.size()];
    // Rounded so floating-point error cannot land on the wrong step; a bar has 8 steps.
    const int step = static_cast<int>(std::lround((onset - onset_bar * kBar) / step_length));
    const int index = kPattern[static_cast<size_t>(step) % kPattern.size()];
    // Pattern index 3 is the root an octave up, then every note goes up another octave: in bar 0
    // (Am), step 3 plays 57 + 24 = 81.
    const int note = (index == 3 ? played.notes[0] + 12 : played.notes[static_cast<size_t>(index)]) + 12;
    const double f = frequency(note);
    const double since = t - onset;
    const double pluck = envelope(since, 0.005, 7.0) * (std::sin(kTwoPi * f * t) + 0.2 * std::sin(kTwoPi * 3 * f * t));
    // Even steps lean left and odd steps lean right.
    const double pan = step % 2 == 0 ? 0.3 : 0.7;
    out.left += 0.11 * pluck * (1 - pan);
    out.right += 0.11 * pluck * pan;
  }

  // Bass on every beat from the fourth bar.
  for (int back = 0; back < 2; ++back) {
    const double onset = (std::floor(t / kBeat) - back) * kBeat;
    const int onset_bar = static_cast<int>(std::floor(onset / kBar));
    if (onset_bar < 4 || in_bars(onset_bar, 24, 28)) continue;
    const double f = frequency(kProgression[static_cast<size_t>(onset_bar) % kProgression.size()].bass);
    const double tone = std::sin(kTwoPi * f * t) + 0.3 * std::sin(kTwoPi * 2 * f * t);
    const double b = 0.16 * envelope(t - onset, 0.01, 3.0) * tone;
    out.left += b;
    out.right += b;
  }

  // Kick on beats one and three, hi-hat on the off-beats.
  if (in_bars(bar, 8, 24) || in_bars(bar, 28, 42)) {
    // Time since the last half-bar, that is, since beat one or beat three.
    const double since = std::fmod(in_bar, 2 * kBeat);
    // The pitch drops from 120 Hz toward 45 Hz within tens of milliseconds.
    const double sweep = 45 + 75 * std::exp(-since * 30);
    const double k = 0.35 * std::exp(-since * 9) * std::sin(kTwoPi * sweep * since);
    out.left += k;
    out.right += k;
  }
  if (in_bars(bar, 12, 24) || in_bars(bar, 28, 40)) {
    // Shifted by half a beat so since is 0 on each off-beat.
    const double since = std::fmod(in_bar + kBeat / 2, kBeat);
    // The frame index seeds the noise, so it repeats exactly.
    const double h = 0.04 * std::exp(-since * 60) * noise(frame);
    out.left += 0.8 * h;
    out.right += h;
  }

  // Bell melody over two-bar phrases, one note a beat.
  for (int back = 0; back < 2; ++back) {
    const double onset = (std::floor(t / kBeat) - back) * kBeat;
    const int onset_bar = static_cast<int>(std::floor(onset / kBar));
    if (!in_bars(onset_bar, 16, 24) && !in_bars(onset_bar, 30, 42)) continue;
    // Beat within the two-bar phrase that starts on the even bar: the second beat of bar 17 is 4 +
    // 1 = 5, which is note 76.
    const auto beat = static_cast<size_t>(std::lround((onset - (onset_bar / 2) * 2 * kBar) / kBeat));
    // The phrase swaps every four bars, so each two-bar phrase sounds twice: bars 16 to 19 play
    // kMelody and bars 20 to 23 play kMelodyAnswer.
    const auto& phrase = (onset_bar / 4) % 2 == 0 ? kMelody : kMelodyAnswer;
    const int note = phrase[beat % phrase.size()];
    if (note < 0) continue;
    const double since = t - onset;
    const double f = frequency(note);
    const double bell = envelope(since, 0.003, 4.0) *
                        (std::sin(kTwoPi * f * t) + 0.3 * std::sin(kTwoPi * 2.76 * f * t) * std::exp(-since * 8));
    out.left += 0.09 * bell;
    out.right += 0.07 * bell;
  }
  return out;
}

}  // namespace

std::vector<int16_t> synthesise_track(double seconds, uint32_t rate, uint32_t channels) {
  // Example: 2 s at 44100 Hz gives 88200 frames.
  const auto frames = static_cast<uint64_t>(std::llround(seconds * rate));
  std::vector<int16_t> samples(frames * channels);
  // For short tracks each ramp is capped at a quarter of the length, so the fade-in and fade-out
  // never overlap.
  const double fade_in = std::min(0.05, seconds / 4);
  const double fade_out = std::min(5.0, seconds / 4);
  for (uint64_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    StereoSample s = render(t, i);
    // The gain is 0 at both ends and 1 between the ramps.
    const double gain = std::clamp(std::min(t / fade_in, (seconds - t) / fade_out), 0.0, 1.0);
    // tanh keeps each value below 1 in size, so the scaling by 32000 fits int16.
    const double left = std::tanh(s.left * gain);
    const double right = std::tanh(s.right * gain);
    auto to_pcm = [](double v) { return static_cast<int16_t>(std::lround(v * 32000)); };
    if (channels == 1) {
      // Mono takes the average of left and right.
      samples[i] = to_pcm((left + right) / 2);
    } else {
      // Even channels take left and odd channels take right: six channels go L, R, L, R, L, R.
      for (uint32_t c = 0; c < channels; ++c) samples[i * channels + c] = to_pcm(c % 2 == 0 ? left : right);
    }
  }
  return samples;
}
