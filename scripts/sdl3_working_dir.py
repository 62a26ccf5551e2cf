#!/usr/bin/env python3
"""Backports the child working-folder property of SDL 3.4
("SDL.process.create.working_directory") into an unpacked SDL 3.2 source tree.

usage: sdl3_working_dir.py SRC_DIR SDL_VERSION linux|windows

Every edit is anchored on an exact piece of the original source; when an anchor
is missing the script fails loudly instead of building an SDL that silently
ignores the property. SDL 3.4 and newer have it already and are left alone.
"""
import pathlib
import sys

PROP = '"SDL.process.create.working_directory"'

POSIX_ANCHOR = """    if (!AddFileDescriptorCloseActions(&fa)) {
        goto posix_spawn_fail_all;
    }
"""
POSIX_ADD = """
    // kvr-collection: backport of SDL 3.4's working-folder property.
    {
        const char *working_directory = SDL_GetStringProperty(props, %s, NULL);
        if (working_directory && *working_directory) {
            if (posix_spawn_file_actions_addchdir_np(&fa, working_directory) != 0) {
                SDL_SetError("posix_spawn_file_actions_addchdir_np failed: %%s", strerror(errno));
                goto posix_spawn_fail_all;
            }
        }
    }
""" % PROP

WIN_CALL = ("CreateProcessW(NULL, createprocess_cmdline, NULL, NULL, TRUE, creation_flags, "
            "createprocess_env, NULL, &startup_info, &data->process_information)")
WIN_NEW_CALL = ("CreateProcessW(NULL, createprocess_cmdline, NULL, NULL, TRUE, creation_flags, "
                "createprocess_env, kvr_working_directory, &startup_info, &data->process_information)")
WIN_DECL_ANCHOR = "    bool result = false;\n"
WIN_DECL_ADD = "    LPWSTR kvr_working_directory = NULL; // kvr-collection: working-folder backport\n"
WIN_SET_ANCHOR = "    if (!" + WIN_CALL + ") {\n"
WIN_SET_ADD = """    {
        const char *working_directory = SDL_GetStringProperty(props, %s, NULL);
        if (working_directory && *working_directory) {
            kvr_working_directory = WIN_UTF8ToStringW(working_directory);
            if (!kvr_working_directory) {
                goto done;
            }
        }
    }
""" % PROP
WIN_FREE_ANCHOR = "done:\n"
WIN_FREE_ADD = "    SDL_free(kvr_working_directory);\n"


def die(msg):
    print("sdl3_working_dir: " + msg, file=sys.stderr)
    sys.exit(1)


def replace_once(text, anchor, new, what):
    count = text.count(anchor)
    if count != 1:
        die("anchor for %s found %d times (expected once): SDL source changed" % (what, count))
    return text.replace(anchor, new, 1)


def main():
    if len(sys.argv) != 4:
        die("usage: sdl3_working_dir.py SRC_DIR SDL_VERSION linux|windows")
    src, version, platform = pathlib.Path(sys.argv[1]), sys.argv[2], sys.argv[3]
    major, minor = (int(x) for x in version.split(".")[:2])
    if (major, minor) >= (3, 4):
        print("   SDL %s has the working-folder property; no backport" % version)
        return
    if platform == "linux":
        f = src / "src/process/posix/SDL_posixprocess.c"
        text = f.read_text()
        text = replace_once(text, POSIX_ANCHOR, POSIX_ANCHOR + POSIX_ADD, "posix file actions")
    elif platform == "windows":
        f = src / "src/process/windows/SDL_windowsprocess.c"
        text = f.read_text()
        text = replace_once(text, WIN_DECL_ANCHOR, WIN_DECL_ANCHOR + WIN_DECL_ADD, "declarations")
        text = replace_once(text, WIN_SET_ANCHOR, WIN_SET_ADD + WIN_SET_ANCHOR, "CreateProcessW")
        text = text.replace(WIN_CALL, WIN_NEW_CALL, 1)
        text = replace_once(text, WIN_FREE_ANCHOR, WIN_FREE_ANCHOR + WIN_FREE_ADD, "clean-up label")
    else:
        die("unknown platform " + platform)
    tmp = f.with_suffix(f.suffix + ".tmp")
    tmp.write_text(text)
    tmp.replace(f)
    print("   working-folder backport applied (%s)" % platform)


if __name__ == "__main__":
    main()
