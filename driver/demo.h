// The program itself: the start-up order, the scene sequence and the shut-down, with all of the
// show's state owned by one object (a fresh Demo is a fresh program start).
#pragma once

#include "data/data_stream.h"
#include "data/start_tables.h"
#include "host/outputs/music_tags.h"
#include "machine/machine.h"
#include "scenes/graphics/rotozoomer_scene.h"
#include "scenes/graphics/star_field.h"
#include "scenes/graphics/wireframe_scene.h"
#include "scenes/show_events.h"
#include "scenes/text/end_scroller.h"
#include "scenes/text/text_plasma_scene.h"
#include "sound/player.h"
#include "sound/song.h"

namespace gm {

class Demo {
  public:
    Demo(Machine& machine, ShowEvents& events);

    // Runs the program from start-up to its end and gives its exit code. A show stopped by the
    // host ends here too, with code 0.
    int run();

    // The pieces of run(), in order; public for tests.
    void startUp();
    void runScenes();
    [[noreturn]] void shutDown();

    Machine& machine;
    ShowEvents& events;
    DataStream stream;
    StartTables tables;
    Song song;
    PlayerTick player{machine, song, tables.operatorSlotTable, tables.fNumberTable};
    StarField starField; // set up by the title scene, stepped on by the wireframe scene
    PlasmaState plasma;
    RotozoomerState rotozoomer;
    WireframeState wireframe;
    ScrollerState scroller;
};

// The tags of the show's sound files: its title, and the musician its own credits name.
MusicTags showMusicTags();

} // namespace gm
