#!/usr/bin/env python3
"""A run of scripts/try-without-receiver.sh, ended by SIGTERM, leaves the program folder of the build
it runs as it was: the configuration saved there is byte for byte the same and no logs appear there.

usage: try_leaves_the_build_alone.py SOURCE_ROOT BUILD CAPTURE SAVED_CONFIGURATION

The build's program and plug-ins are placed (linked or copied) into a build folder of this test's own,
with SAVED_CONFIGURATION as the "defaults.xml" a user saved there; the try script runs that folder under
the offscreen platform."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

TIMEOUT = 120.0


def place(source, target):
    try:
        os.link(source, target)
    except OSError:
        shutil.copy2(source, target)


def fake_build(build, root):
    """root/app as a user's build folder: the program, its helper, its plug-ins."""
    app = os.path.join(root, "app")
    os.makedirs(os.path.join(app, "plugins"))
    for name in ("sarlo-workbench", "sarlo-flash-runner"):
        if os.path.isfile(os.path.join(build, "app", name)):
            place(os.path.join(build, "app", name), os.path.join(app, name))
    plugins = os.path.join(build, "app", "plugins")
    for name in os.listdir(plugins):
        place(os.path.join(plugins, name), os.path.join(app, "plugins", name))
    return app


def main():
    source, build, capture, saved = sys.argv[1:5]
    work = tempfile.mkdtemp(prefix="sarlo-try-test-")
    try:
        app = fake_build(build, os.path.join(work, "build"))
        with open(saved, "rb") as f:
            configuration = f.read()
        user_file = os.path.join(app, "defaults.xml")
        with open(user_file, "wb") as f:
            f.write(configuration)
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_CONFIG_HOME=os.path.join(work, "config"))
        env.pop("DISPLAY", None)
        # What this run checks is files; leaks are the unit tests' business (a sanitizer build would
        # otherwise end the program with its leak report's status).
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "detect_leaks=0"]))
        env.pop("WAYLAND_DISPLAY", None)
        out_path = os.path.join(work, "try.out")
        with open(out_path, "wb") as out:
            script = subprocess.Popen(["bash", os.path.join(source, "scripts", "try-without-receiver.sh"),
                                       os.path.join(work, "build"), capture], env=env, stdout=out,
                                      stderr=subprocess.STDOUT)
        # Waits until the workbench runs with its configuration loaded: its first version request reaches
        # the port once the configuration's receiver opened it.
        run_folder = None
        deadline = time.monotonic() + TIMEOUT
        while True:
            with open(out_path, encoding="utf-8", errors="replace") as f:
                output = f.read()
            for line in output.splitlines():
                if line.startswith("program folder for this run: "):
                    run_folder = line.split(": ", 1)[1].strip()
            if "workbench -> receiver: " in output:
                break
            if script.poll() is not None or time.monotonic() > deadline:
                script.kill()
                script.wait()
                sys.exit("the workbench did not start:\n" + output)
            time.sleep(0.05)
        script.send_signal(signal.SIGTERM)
        try:
            status = script.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            script.kill()
            script.wait()
            sys.exit("the try script did not end after SIGTERM")
        with open(out_path, encoding="utf-8", errors="replace") as f:
            output = f.read()
        failures = []
        with open(user_file, "rb") as f:
            if f.read() != configuration:
                failures.append("the saved configuration was written over")
        if os.path.exists(os.path.join(app, "logs")):
            failures.append("the run wrote logs into the build's program folder")
        if status != 0:
            failures.append("the try script ended with status %d" % status)
        if run_folder and os.path.exists(run_folder):
            failures.append("the run's folder %s is still there" % run_folder)
        kept = os.path.join(work, "build", "try-logs")
        logs = [os.path.join(kept, run, "eventconsole.log") for run in os.listdir(kept)] if os.path.isdir(kept) else []
        if len(logs) != 1 or not os.path.exists(logs[0]):
            failures.append("the run's event log was not kept in %s" % kept)
        else:
            # The run's folder works as the program's own: every plug-in of the build loaded from it.
            with open(logs[0], encoding="utf-8", errors="replace") as f:
                events = f.read()
            for name in sorted(os.listdir(os.path.join(app, "plugins"))):
                if "DLL %s loaded successfully." % name not in events:
                    failures.append("the plug-in %s did not load in the run" % name)
        if failures:
            sys.exit("\n".join(failures) + "\n--- output of the try script:\n" + output)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
