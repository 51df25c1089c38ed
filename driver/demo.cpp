#include "driver/demo.h"

#include "scenes/graphics/rotozoomer_scene.h"
#include "scenes/graphics/title_scene.h"
#include "scenes/graphics/wireframe_scene.h"
#include "scenes/text/credit_lines.h"
#include "scenes/text/end_scroller.h"
#include "scenes/text/text_plasma_scene.h"

namespace gm {

Demo::Demo(Machine& m, ShowEvents& e) : machine(m), events(e) {}

MusicTags showMusicTags() {
    MusicTags tags;
    tags.title = "Gravel Moon";
    tags.artist = std::string(creditedHandle("Music"));
    return tags; // the show's data holds no date
}

int Demo::run() {
    try {
        startUp();
        runScenes();
        shutDown();
    } catch (const ProgramEnded& ended) {
        return ended.exitCode;
    } catch (const ShowStopped&) {
        return 0;
    }
}

void Demo::startUp() {
    // Between the F-numbers and the texture: the projection constants and the ROM font.
    readStartTables(stream, tables, [this] {
        tables.perspectiveDistance = 1000;
        tables.vanishFactorX = roundToInt(40960.0 / static_cast<float>(tables.perspectiveDistance));
        tables.vanishFactorY = roundToInt(25600.0 / static_cast<float>(tables.perspectiveDistance));
        machine.locateRomFont();
    });
    loadSong(stream, song); // the rest of the stream
    // The player is armed before the timer is sped up; nothing reaches the chip before its
    // first tick.
    machine.armTick(&player, 18);
    machine.enableTick();
    machine.setTimerRate(1310);
}

void Demo::runScenes() {
    events.sceneStarting(0, machine);
    titleScene(machine, tables, starField);
    events.sceneStarting(1, machine);
    textPlasmaScene(machine, plasma);
    events.sceneStarting(2, machine);
    rotozoomerScene(machine, tables, rotozoomer);
    events.sceneStarting(3, machine);
    wireframeScene(machine, tables, starField, wireframe);
    events.sceneStarting(4, machine);
    machine.selectScreen(ScreenKind::Text);
    machine.setTextSize(80, 50);
    endScroller(machine, events, scroller);
}

void Demo::shutDown() {
    // The music stops where it is: the chip is not written again and its voices keep sounding.
    machine.disableTick();
    machine.setTimerRate(0);
    machine.selectScreen(ScreenKind::Graphics);
    machine.selectScreen(ScreenKind::Text);
    machine.setTextSize(80, 50);
    machine.endProgram();
}

} // namespace gm
