"""Starting LibreOffice with a profile of its own, with the Norvane extension
added to that profile.

unopkg adds an extension for one user only when it does not run as root, and
the office's extension manager refuses it then as well; installed "for all
users" it would change the machine's office. So the extension goes into the
"shared" repository, and that repository is moved into the profile folder
(UNO_SHARED_PACKAGES_CACHE) for unopkg and for every office started here:
nothing outside the profile changes, whoever runs it."""
import os
import subprocess
import threading
import time

import uno
from com.sun.star.connection import NoConnectException


def profile_arguments(profile):
    """The office's arguments that keep it to the profile folder."""
    folder = os.path.abspath(profile)
    return ["-env:UserInstallation=" + uno.systemPathToFileUrl(folder),
            "-env:UNO_SHARED_PACKAGES_CACHE=" + uno.systemPathToFileUrl(os.path.join(folder, "extensions"))]


def add_extension(profile, oxt, env):
    """Adds (or replaces) the extension in the profile; the office must not be running with it."""
    done = subprocess.run(["unopkg", "add", "--shared", "--force"] + profile_arguments(profile) + [os.path.abspath(oxt)],
                          env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if done.returncode != 0:
        raise RuntimeError("unopkg could not add %s: %s" % (oxt, done.stdout))


def start(profile, env, headless=True, log=None, extra=()):
    """soffice on a pipe with the profile folder; (process, component context)."""
    pipe = "norvane-%d-%d" % (os.getpid(), int(time.monotonic() * 1000))
    command = ["soffice", "--norestore", "--nologo", "--nodefault", "--nolockcheck",
               "--accept=pipe,name=%s;urp;" % pipe] + profile_arguments(profile)
    if headless:
        command.insert(1, "--headless")
    command += list(extra)
    process = subprocess.Popen(command, env=env, start_new_session=True, stdout=subprocess.DEVNULL,
                               stderr=log if log is not None else subprocess.DEVNULL)
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    deadline = time.monotonic() + 240  # a cold start takes 5-40 s on a busy machine
    while True:
        try:
            return process, resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
        except NoConnectException:
            pass  # not listening yet
        # Raised outside the handler: unittest cannot report an error that
        # carries an office exception as its context (pyuno refuses the
        # traceback it sets on it), and the test program would die before
        # its clean-ups.
        if process.poll() is not None or time.monotonic() > deadline:
            _end(process)
            raise RuntimeError("soffice did not start")
        time.sleep(0.2)


def terminate(ctx, process, timeout=60):
    """Asks the office to end and ends it when it has not within timeout
    seconds. The request goes from a thread of its own: an office that is
    stuck (in a dialog, say) may never answer it."""
    def ask():
        try:
            ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx).terminate()
        except Exception:
            pass  # the office ends while it answers

    threading.Thread(target=ask, daemon=True).start()
    try:
        process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        _end(process)


def _end(process):
    """Ends the office's process group (soffice starts soffice.bin in it)."""
    try:
        os.killpg(process.pid, 9)
    except ProcessLookupError:
        pass
    process.wait()
