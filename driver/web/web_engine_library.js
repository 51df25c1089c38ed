// The engine's imports, provided by the page: the suspension point of the show and its end.
mergeInto(LibraryManager.library, {
  gm_web_suspend: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      Module['gmResume'] = wakeUp;
    });
  },
  gm_web_ended: function(exitCode) {
    Module['gmResume'] = null;
    if (Module['onShowEnded']) Module['onShowEnded'](exitCode);
  },
});
