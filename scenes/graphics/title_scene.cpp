#include "scenes/graphics/title_scene.h"

#include "scenes/graphics/caption_writer.h"

namespace gm {

void titleScene(Machine& machine, const StartTables& tables, StarField& field) {
    machine.selectScreen(ScreenKind::Graphics);
    loadStarGreys(machine);
    initStars(machine, field);
    size_t caption = 0;
    int frame = 0;
    while (!machine.spaceHeld() && caption < titleCaptions.size()) {
        machine.waitRetrace();
        // Stars first: the caption's box hides those passing through its band.
        stepStars(machine, tables, field);
        drawCaption(machine, titleCaptions[caption], kTitleCaptionColour);
        if (++frame == kTitleFramesPerCaption) {
            machine.clearScreen();
            ++caption;
            frame = 0;
        }
    }
    // One press skips one scene: wait for the release.
    while (machine.spaceHeld()) {
    }
}

} // namespace gm
