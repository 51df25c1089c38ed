// The sound card's volume, which every host sets alike: a level from 0 to 100 %, stepped by 10 %
// with the keys (a slider may set any level), and mute, which keeps the level to come back to.
// While muted, a step up brings the sound back a step louder than it was, as a video player
// does; a step down lowers the level it comes back at and stays muted (turning the sound down
// never makes it louder). The level plays as its square (the gain), so that a step sounds about
// as large at any level: 50 % is -12 dB, about half as loud.
#pragma once

namespace gm {

class Volume {
  public:
    static constexpr int kStepPercent = 10;

    explicit Volume(int percent = 100, bool muted = false);

    void louder();
    void quieter();
    void toggleMute() { muted_ = !muted_; }
    // A level chosen on a slider: the sound comes back unless the level is 0.
    void set(int percent);
    bool muted() const { return muted_; }
    int percent() const { return percent_; }
    // The gain the card plays at; 0 when muted.
    float gain() const;

  private:
    int percent_ = 100;
    bool muted_ = false;
};

} // namespace gm
