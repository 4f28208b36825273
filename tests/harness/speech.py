"""A real screen reader in a test's private desktop: speech-dispatcher whose only voice
writes every utterance into a file, and Orca in Russian speaking through it.

Nothing here reaches a sound card or the host's session: speech-dispatcher runs from a
configuration of its own on a socket in the private runtime folder, Orca keeps its
settings in a private folder and its GSettings in memory, and the Russian locale is
compiled from Debian's sources into a folder of the build tree.
"""

import json
import os
import re
import shutil
import subprocess

from .wait import Fault, settle, wait_for

SPEECH_WAIT = 90.0   # bound on speech that must come
QUIET = 3.0          # speech has settled once the transcript has not grown for this long
POLL = 0.1

LOCALE = "ru_RU.UTF-8"


def compile_locale(folder):
    """ru_RU.UTF-8 compiled once into folder (kept between runs); returns folder."""
    target = os.path.join(folder, LOCALE)
    if not os.path.exists(os.path.join(target, "LC_CTYPE")):
        os.makedirs(folder, exist_ok=True)
        partial = target + ".partial"
        shutil.rmtree(partial, ignore_errors=True)
        done = subprocess.run(["localedef", "--no-archive", "-i", "ru_RU", "-f", "UTF-8", partial],
                              capture_output=True, text=True, timeout=300)
        # localedef warns about some sources but still writes the locale; what counts is the result.
        if not os.path.exists(os.path.join(partial, "LC_CTYPE")):
            raise Fault(f"localedef could not compile {LOCALE} (is the package locales installed?): "
                        f"{done.stderr.strip()[-500:]}")
        shutil.rmtree(target, ignore_errors=True)
        os.rename(partial, target)
    return folder


SPEECHD_CONF = """\
LogLevel 3
LogDir "{logs}"
DisableAutoSpawn
AudioOutputMethod "libao"
AddModule "transcript" "sd_generic" "transcript.conf"
DefaultModule transcript
"""

# One utterance, one line: the marks and tags of Orca's SSML go, the whole text stays in one
# piece (no splitting at punctuation), and no character is stripped.
TRANSCRIPT_CONF = """\
GenericExecuteSynth "printf '%s\\\\n' \\'$DATA\\' >> {transcript}"
GenericMaxChunkLength 100000
GenericLanguage "ru" "ru" "utf-8"
GenericLanguage "en" "en" "utf-8"
AddVoice "ru" "MALE1" "ru"
AddVoice "en" "MALE1" "en"
DefaultVoice "ru"
"""

# Orca's own settings: what it says comes from the program alone, not from key echo.
_QUIET_KEYS = {"enableKeyEcho": False, "enablePrintableKeys": False, "enableActionKeys": False,
               "enableNavigationKeys": False, "enableModifierKeys": False, "enableFunctionKeys": False,
               "enableSound": False, "enableBraille": False, "enableSpeech": True,
               "speechServerFactory": "speechdispatcherfactory"}
ORCA_SETTINGS = {
    "general": dict(_QUIET_KEYS, firstStart=False),
    "profiles": {"default": dict(_QUIET_KEYS, profile=["Default", "default"], pronunciations={}, keybindings={})},
    "pronunciations": {}, "keybindings": {},
}


class ScreenReader:
    """speech-dispatcher and Orca in world; every utterance lands in self.transcript."""

    def __init__(self, world, locale_folder):
        self.world = world
        self.dir = os.path.join(world.dir, "screen-reader")
        os.makedirs(self.dir)
        self.transcript = os.path.join(self.dir, "transcript.txt")
        open(self.transcript, "w").close()
        self.read_to = 0                # what the test has looked at so far
        self.locale_folder = locale_folder
        self.procs = []

    def __enter__(self):
        try:
            self._start_speechd()
            self._start_orca()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        for proc in reversed(self.procs):
            if proc.poll() is None:
                try:
                    os.killpg(proc.pid, 15)
                    proc.wait(10)
                except (ProcessLookupError, subprocess.TimeoutExpired):
                    try:
                        os.killpg(proc.pid, 9)
                    except ProcessLookupError:
                        pass
        self.procs.clear()
        return False

    def _spawn(self, name, args, env):
        log = open(os.path.join(self.dir, f"{name}.log"), "w")
        proc = subprocess.Popen(args, env=env, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        self.procs.append(proc)
        return proc

    def _start_speechd(self):
        conf = os.path.join(self.dir, "speechd")
        logs = os.path.join(self.dir, "speechd-logs")
        os.makedirs(os.path.join(conf, "modules"))
        os.makedirs(logs)
        with open(os.path.join(conf, "speechd.conf"), "w") as f:
            f.write(SPEECHD_CONF.format(logs=logs))
        with open(os.path.join(conf, "modules", "transcript.conf"), "w") as f:
            f.write(TRANSCRIPT_CONF.format(transcript=self.transcript))
        self.socket = os.path.join(self.world.env["XDG_RUNTIME_DIR"], "speechd.sock")
        # Speech goes to the file alone; the module still opens audio, which libao's null driver takes.
        with open(os.path.join(self.world.env["HOME"], ".libao"), "w") as f:
            f.write("default_driver=null\nquiet\n")
        env = dict(self.world.env)
        self.speechd = self._spawn("speech-dispatcher", [
            "speech-dispatcher", "--run-single", "--timeout", "0", "--config-dir", conf,
            "--communication-method", "unix_socket", "--socket-path", self.socket,
            "--log-dir", logs, "--pid-file", os.path.join(self.dir, "speechd.pid")], env)
        wait_for("speech-dispatcher did not open its socket",
                 lambda: self._alive(self.speechd, "speech-dispatcher") and os.path.exists(self.socket),
                 timeout=SPEECH_WAIT)

    def _alive(self, proc, name):
        if proc.poll() is not None:
            with open(os.path.join(self.dir, f"{name}.log"), errors="replace") as f:
                raise Fault(f"{name} ended with status {proc.returncode}: {f.read()[-2000:]}")
        return True

    def _start_orca(self):
        prefs = os.path.join(self.dir, "orca")
        os.makedirs(prefs)
        with open(os.path.join(prefs, "user-settings.conf"), "w") as f:
            json.dump(ORCA_SETTINGS, f)
        env = dict(self.world.env)
        env.update(LOCPATH=self.locale_folder, LANG=LOCALE, LC_ALL=LOCALE, LANGUAGE="ru",
                   GSETTINGS_BACKEND="memory", SPEECHD_ADDRESS=f"unix_socket:{self.socket}",
                   XDG_CONFIG_HOME=os.path.join(self.dir, "config"),
                   XDG_DATA_HOME=os.path.join(self.dir, "data"))
        env.pop("QT_ACCESSIBILITY", None)
        env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
        # Orca refuses to start while any other Orca of this user runs anywhere on the machine, and
        # --replace would kill those. None can be in this private desktop, so Orca's look-up (pgrep)
        # is answered by one that finds none.
        stub = os.path.join(self.dir, "bin")
        os.makedirs(stub)
        with open(os.path.join(stub, "pgrep"), "w") as f:
            f.write("#!/bin/sh\nexit 1\n")
        os.chmod(os.path.join(stub, "pgrep"), 0o755)
        env["PATH"] = stub + os.pathsep + env.get("PATH", "/usr/bin:/bin")
        args = ["orca", "--user-prefs", prefs]
        if os.environ.get("ZNATOKUS_ORCA_DEBUG"):
            args += ["--debug-file", os.path.join(self.dir, "orca-debug.out")]
        self.orca = self._spawn("orca", args, env)
        # Orca greets once it speaks; before that nothing it would say reaches the file.
        self.wait_quiet("Orca's greeting", lambda spoken: spoken != "")

    # -- the transcript ---------------------------------------------------------

    def text(self):
        """What has been said since the last moment."""
        with open(self.transcript, "rb") as f:
            f.seek(self.read_to)
            data = f.read()
        # A line is whole once its newline is written.
        return data[:data.rfind(b"\n") + 1]

    def wait_quiet(self, what, expected, timeout=SPEECH_WAIT):
        """Waits until the speech since the last moment has settled and expected(spoken) holds,
        spoken being its utterances joined into one line; returns that and moves the moment on."""
        def heard():
            self._alive(self.speechd, "speech-dispatcher")
            self._alive(self.orca, "orca")
            data = self.text()
            return data, " ".join(lines(data.decode("utf-8", errors="replace")))
        try:
            data, spoken = settle(what, heard, lambda said: expected(said[1]), quiet=QUIET, timeout=timeout,
                                  poll=POLL)
        except Fault:
            raise Fault(f"{what}: within {timeout:.0f} s the speech did not settle on what was expected; "
                        f"Orca said {heard()[1]!r}") from None
        self.read_to += len(data)
        return spoken

    def moment(self, what, *expected):
        """The speech of one moment, once it has settled and holds every one of expected."""
        return self.wait_quiet(what, lambda spoken: all(e in spoken for e in expected))


def lines(text):
    """The utterances of a stretch of transcript, SSML marks and tags removed."""
    out = []
    for line in text.splitlines():
        line = re.sub(r"<[^>]*>", "", line)
        line = line.replace("&lt;", "<").replace("&gt;", ">").replace("&amp;", "&")
        line = " ".join(line.split())
        if line:
            out.append(line)
    return out
