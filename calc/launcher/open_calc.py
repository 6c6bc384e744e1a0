"""./norvane calc [FILE]: LibreOffice Calc with the Norvane extension, in a
profile of its own under the data root (NORVANE_HOME, else
~/.local/share/norvane), so that the person's own office profile stays as it
is. The extension is added again whenever the built one changed."""
import os
import sys

import office


def main():
    if len(sys.argv) > 1 and sys.argv[1] in ("-h", "--help"):
        print("usage: ./norvane calc [FILE]\nOpens LibreOffice Calc with the Norvane menu and toolbar.")
        return 0
    here = os.path.dirname(os.path.abspath(__file__))
    build = os.environ.get("NORVANE_BUILD", os.path.join(here, "..", "..", "build"))
    oxt = os.path.join(build, "calc", "norvane.oxt")
    if not os.path.exists(oxt):
        print("Run ./norvane setup first.", file=sys.stderr)
        return 1
    home = os.environ.get("NORVANE_HOME") or os.path.join(os.path.expanduser("~"), ".local", "share", "norvane")
    profile = os.path.join(home, "calc-profile")
    env = dict(os.environ, NORVANE_HOME=home, NORVANE_LIB_PATH=os.path.abspath(os.path.join(build, "lib")))
    stamp = os.path.join(profile, "norvane.oxt.stamp")
    built = "%d %d" % (os.stat(oxt).st_mtime_ns, os.stat(oxt).st_size)
    if not os.path.exists(stamp) or open(stamp).read() != built:
        office.add_extension(profile, oxt, env)
        with open(stamp, "w") as f:
            f.write(built)
    arguments = ["soffice", "--calc", "--norestore"] + office.profile_arguments(profile)
    arguments += [os.path.abspath(a) for a in sys.argv[1:]]
    os.execvpe("soffice", arguments, env)


if __name__ == "__main__":
    sys.exit(main())
