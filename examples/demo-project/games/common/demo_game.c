/*
 * A stand-in for a built game of the collection.
 *
 * It behaves like the real games where the launcher can see it: it runs in
 * its own game folder, reads settings.toml from the working folder at start,
 * and may rewrite a key of the "video" table before it exits, the way a
 * player changes a preset in the in-game menu. Everything it does is printed
 * on standard output as "demo-game: ..." lines so that tests can follow it.
 *
 * Arguments (any order, repeatable where it makes sense):
 *   --id ID               the game id to report (default: the id it was built
 *                         for, else derived from the executable's name)
 *   --set video.KEY=VALUE rewrite (or add) KEY in the "video" table; VALUE is
 *                         written as TOML text exactly as given
 *   --sleep-ms N          stay alive N milliseconds before exiting
 *   --wait-for FILE       then stay alive until FILE exists, so that a test
 *                         ends the game when it has seen what it waits for
 *                         instead of guessing how long that takes; after five
 *                         minutes it gives up (exit 124), so that a test that
 *                         died leaves no game behind
 *   --exit N              exit code (default 0)
 * Unknown arguments are printed and otherwise ignored.
 *
 * Plain C99 with no dependencies, so that the build scripts can compile it
 * with whatever C compiler is installed, MinGW included.
 */
#if !defined(_WIN32) && !defined(_POSIX_C_SOURCE)
#define _POSIX_C_SOURCE 200809L /* nanosleep, getcwd */
#endif
#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <direct.h>
#include <windows.h>
#define demo_getcwd _getcwd
#else
#include <time.h>
#include <unistd.h>
#define demo_getcwd getcwd
#endif

/* The project's build script compiles this file together with the code it
 * generates from the disc (disc_info.h and the module sources) and the
 * toolchain package's header. Built on its own (the CMake target) it has
 * neither and reports no build details. */
#ifdef KVR_DEMO_GENERATED
#include "disc_info.h"
#include "kvr_toolchain.h"
#endif

#define SETTINGS_FILE "settings.toml"
#define MAX_SETS 32
#define WAIT_POLL_MS 10
#define WAIT_GIVE_UP_MS (5L * 60L * 1000L)

struct text {
    char* data;
    size_t size;
};

static void sleep_ms(long ms)
{
    if (ms <= 0) return;
#ifdef _WIN32
    Sleep((DWORD)ms);
#else
    struct timespec ts;
    ts.tv_sec = ms / 1000;
    ts.tv_nsec = (ms % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
#endif
}

static int file_exists(const char* path)
{
    FILE* f = fopen(path, "rb");
    if (!f) return 0;
    fclose(f);
    return 1;
}

/* Polls for `path`; 1 once it exists, 0 when the time is up. */
static int wait_for_file(const char* path)
{
    long waited;
    for (waited = 0; waited < WAIT_GIVE_UP_MS; waited += WAIT_POLL_MS) {
        if (file_exists(path)) return 1;
        sleep_ms(WAIT_POLL_MS);
    }
    return file_exists(path);
}

static int read_whole(const char* path, struct text* out)
{
    FILE* f = fopen(path, "rb");
    size_t cap = 4096;
    out->data = NULL;
    out->size = 0;
    if (!f) return 0;
    out->data = (char*)malloc(cap + 1);
    if (!out->data) {
        fclose(f);
        return 0;
    }
    for (;;) {
        size_t n;
        if (out->size == cap) {
            char* bigger;
            cap *= 2;
            bigger = (char*)realloc(out->data, cap + 1);
            if (!bigger) {
                free(out->data);
                out->data = NULL;
                fclose(f);
                return 0;
            }
            out->data = bigger;
        }
        n = fread(out->data + out->size, 1, cap - out->size, f);
        out->size += n;
        if (n == 0) break;
    }
    out->data[out->size] = '\0';
    fclose(f);
    return 1;
}

/* Trimmed copy of [b, e) into buf (truncated to cap - 1 bytes). */
static void trimmed(const char* b, const char* e, char* buf, size_t cap)
{
    size_t n;
    while (b < e && isspace((unsigned char)*b)) ++b;
    while (e > b && isspace((unsigned char)e[-1])) --e;
    n = (size_t)(e - b);
    if (n >= cap) n = cap - 1;
    memcpy(buf, b, n);
    buf[n] = '\0';
}

static void lower(char* s)
{
    for (; *s; ++s) *s = (char)tolower((unsigned char)*s);
}

/* Table name of a header line such as "[video]", or 0 when it is none.
 * "[[x]]" (an array of tables) is not a header for this purpose. */
static int header_name(const char* b, const char* e, char* name, size_t cap)
{
    char line[256];
    size_t n;
    trimmed(b, e, line, sizeof line);
    n = strlen(line);
    if (n <= 2 || line[0] != '[' || line[n - 1] != ']' || line[1] == '[') return 0;
    line[n - 1] = '\0';
    trimmed(line + 1, line + n - 1, name, cap);
    lower(name);
    return 1;
}

/* Key of a "key = value" line, lowered; empty for comments and other lines. */
static void key_of(const char* b, const char* e, char* key, size_t cap)
{
    const char* eq;
    char line[256];
    key[0] = '\0';
    trimmed(b, e, line, sizeof line);
    if (line[0] == '\0' || line[0] == '#') return;
    eq = strchr(line, '=');
    if (!eq) return;
    trimmed(line, eq, key, cap);
    lower(key);
}

static const char* line_end(const char* p, const char* end)
{
    const char* nl = (const char*)memchr(p, '\n', (size_t)(end - p));
    return nl ? nl : end;
}

/* Content end of a line: before a trailing "\r". */
static const char* content_end(const char* b, const char* e)
{
    return (e > b && e[-1] == '\r') ? e - 1 : e;
}

static void print_settings(const struct text* t)
{
    const char* p = t->data;
    const char* end = t->data + t->size;
    char table[128] = "";
    while (p < end) {
        const char* e = line_end(p, end);
        const char* ce = content_end(p, e);
        char name[128];
        char key[128];
        if (header_name(p, ce, name, sizeof name)) {
            strcpy(table, name);
        } else {
            key_of(p, ce, key, sizeof key);
            if (key[0]) {
                const char* eq = (const char*)memchr(p, '=', (size_t)(ce - p));
                char value[256];
                trimmed(eq + 1, ce, value, sizeof value);
                printf("demo-game: setting %s%s%s = %s\n", table, table[0] ? "." : "", key, value);
            }
        }
        p = (e < end) ? e + 1 : end;
    }
}

/* Appends [b, e) to out; returns 0 when out of memory. */
static int append(struct text* out, size_t* cap, const char* b, size_t n)
{
    if (n > ((size_t)-1 >> 2) - out->size) return 0; /* no size that could wrap */
    if (out->size + n + 1 > *cap) {
        size_t want = (*cap ? *cap : 256);
        char* bigger;
        while (want < out->size + n + 1) want *= 2;
        bigger = (char*)realloc(out->data, want);
        if (!bigger) return 0;
        out->data = bigger;
        *cap = want;
    }
    memcpy(out->data + out->size, b, n);
    out->size += n;
    out->data[out->size] = '\0';
    return 1;
}

/* The settings text with KEY of the "video" table set to VALUE: the key's
 * line in the first video table is replaced, or the key is added after the
 * table's last key (or its header), or a video table is appended. Every
 * other line stays as it was, line ends included. */
/* The file's own line break: CRLF when it has any carriage return. */
static const char* line_break(const struct text* t)
{
    return (t->data && memchr(t->data, '\r', t->size) != NULL) ? "\r\n" : "\n";
}

static int set_video_key_line(const struct text* in, const char* key, const char* entry, struct text* out)
{
    const char* begin = in->data ? in->data : "";
    const char* end = begin + in->size;
    const char* nl = line_break(in);
    const char* insert_at = NULL; /* where a new key line goes */
    const char* replace = NULL;   /* the key's own line, if present */
    const char* p;
    int videos = 0, in_first = 0;
    size_t cap = 0;
    out->data = NULL;
    out->size = 0;

    for (p = begin; p < end;) {
        const char* e = line_end(p, end);
        const char* ce = content_end(p, e);
        const char* next = (e < end) ? e + 1 : end;
        char name[128], k[128];
        if (header_name(p, ce, name, sizeof name)) {
            in_first = strcmp(name, "video") == 0 && ++videos == 1;
            if (in_first) insert_at = next;
        } else if (in_first) {
            key_of(p, ce, k, sizeof k);
            if (k[0]) insert_at = next;
            if (!replace && k[0] && strcmp(k, key) == 0) replace = p;
        }
        p = next;
    }

    if (replace) {
        const char* e = line_end(replace, end);
        const char* next = (e < end) ? e + 1 : end;
        return append(out, &cap, begin, (size_t)(replace - begin)) && append(out, &cap, entry, strlen(entry)) &&
               append(out, &cap, next, (size_t)(end - next));
    }
    if (insert_at) {
        int ok = append(out, &cap, begin, (size_t)(insert_at - begin));
        /* A table that ends the file without a final line end needs one first. */
        if (ok && insert_at == end && end > begin && end[-1] != '\n') ok = append(out, &cap, nl, strlen(nl));
        return ok && append(out, &cap, entry, strlen(entry)) &&
               append(out, &cap, insert_at, (size_t)(end - insert_at));
    }
    if (!append(out, &cap, begin, (size_t)(end - begin))) return 0;
    if (end > begin && end[-1] != '\n' && !append(out, &cap, nl, strlen(nl))) return 0;
    if (end > begin && !append(out, &cap, nl, strlen(nl))) return 0;
    return append(out, &cap, "[video]", 7) && append(out, &cap, nl, strlen(nl)) &&
           append(out, &cap, entry, strlen(entry));
}

static int set_video_key(const struct text* in, const char* key, const char* value, struct text* out)
{
    const char* nl = line_break(in);
    size_t n = strlen(key) + strlen(value) + 8;
    char* entry = (char*)malloc(n);
    int ok;
    out->data = NULL;
    out->size = 0;
    if (!entry) return 0;
    snprintf(entry, n, "%s = %s%s", key, value, nl);
    ok = set_video_key_line(in, key, entry, out);
    free(entry);
    return ok;
}

/* Writes through a sibling file and renames it over the target, so that an
 * interrupted write never leaves a half-written settings file. */
static int write_replace(const char* path, const struct text* t)
{
    char tmp[1024];
    FILE* f;
    int ok;
    snprintf(tmp, sizeof tmp, "%s.tmp", path);
    f = fopen(tmp, "wb");
    if (!f) return 0;
    ok = fwrite(t->data, 1, t->size, f) == t->size;
    ok = (fclose(f) == 0) && ok;
    if (!ok) {
        remove(tmp);
        return 0;
    }
    if (rename(tmp, path) != 0) {
        /* Windows' rename does not replace an existing file. */
        remove(path);
        if (rename(tmp, path) != 0) {
            remove(tmp);
            return 0;
        }
    }
    return 1;
}

/* A TOML bare key: letters, digits, "_" and "-", at least one. */
static int bare_key(const char* b, const char* e)
{
    if (b == e) return 0;
    for (; b < e; ++b)
        if (!isalnum((unsigned char)*b) && *b != '_' && *b != '-') return 0;
    return 1;
}

static const char* base_name(const char* path)
{
    const char* b = path;
    const char* p;
    for (p = path; *p; ++p)
        if (*p == '/' || *p == '\\') b = p + 1;
    return b;
}

/* The id from the executable's name: the slug, without ".exe". */
static const char* id_from_name(const char* argv0)
{
    char name[256];
    size_t n;
    trimmed(base_name(argv0), base_name(argv0) + strlen(base_name(argv0)), name, sizeof name);
    n = strlen(name);
    if (n > 4 && (strcmp(name + n - 4, ".exe") == 0 || strcmp(name + n - 4, ".EXE") == 0)) name[n - 4] = '\0';
    if (strcmp(name, "Kalvaro") == 0) return "kvr1996";
    if (strcmp(name, "Kalvaro_2") == 0) return "kvr2000";
    return "unknown";
}

int main(int argc, char** argv)
{
    const char* id = NULL;
    const char* sets[MAX_SETS];
    int nsets = 0;
    int exit_code = 0;
    long sleep = 0;
    const char* wait_for = NULL;
    char cwd[1024];
    struct text settings;
    int have_settings;
    int i;

#ifdef KVR_DEMO_GENERATED
    id = KVR_GAME_ID;
#endif
    for (i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--id") == 0 && i + 1 < argc) {
            id = argv[++i];
        } else if (strcmp(argv[i], "--set") == 0 && i + 1 < argc) {
            if (nsets < MAX_SETS) sets[nsets++] = argv[i + 1];
            ++i;
        } else if (strcmp(argv[i], "--exit") == 0 && i + 1 < argc) {
            exit_code = atoi(argv[++i]);
        } else if (strcmp(argv[i], "--sleep-ms") == 0 && i + 1 < argc) {
            sleep = atol(argv[++i]);
        } else if (strcmp(argv[i], "--wait-for") == 0 && i + 1 < argc) {
            wait_for = argv[++i];
        }
    }
    if (!id) id = id_from_name(argv[0]);

    printf("demo-game: id %s\n", id);
    for (i = 1; i < argc; ++i) printf("demo-game: arg %d %s\n", i, argv[i]);
#ifdef KVR_DEMO_GENERATED
    printf("demo-game: build %s %s, disc %s, SHA-1 %s, bios %s, toolchain %s\n", KVR_BUILD_TYPE, KVR_GAME_ID,
           KVR_DISC_SERIAL, KVR_DISC_SHA1, KVR_BIOS, KVR_TOOLCHAIN_VERSION);
    printf("demo-game: modules %d checksum %08lx\n", KVR_MODULE_COUNT, (unsigned long)kvr_modules_checksum());
#endif
    if (demo_getcwd(cwd, sizeof cwd)) printf("demo-game: cwd %s\n", cwd);
    else printf("demo-game: cwd unknown\n");

    have_settings = read_whole(SETTINGS_FILE, &settings);
    if (have_settings) {
        printf("demo-game: settings.toml %lu bytes\n", (unsigned long)settings.size);
        print_settings(&settings);
    } else {
        printf("demo-game: settings.toml missing\n");
        settings.data = NULL;
        settings.size = 0;
    }
    fflush(stdout);

    sleep_ms(sleep);
    if (wait_for) {
        if (!wait_for_file(wait_for)) {
            printf("demo-game: gave up waiting for %s\n", wait_for);
            free(settings.data);
            fflush(stdout);
            return 124;
        }
        printf("demo-game: waited for %s\n", wait_for);
    }

    for (i = 0; i < nsets; ++i) {
        const char* s = sets[i];
        const char* eq = strchr(s, '=');
        char key[128];
        struct text next;
        if (strncmp(s, "video.", 6) != 0 || !eq || !bare_key(s + 6, eq) || (size_t)(eq - s - 6) >= sizeof key ||
            strpbrk(eq + 1, "\r\n") != NULL) {
            printf("demo-game: ignored --set %s (expected video.KEY=VALUE)\n", s);
            continue;
        }
        trimmed(s + 6, eq, key, sizeof key);
        lower(key);
        if (!set_video_key(&settings, key, eq + 1, &next) || !write_replace(SETTINGS_FILE, &next)) {
            printf("demo-game: settings.toml not written\n");
            free(next.data);
            exit_code = exit_code ? exit_code : 70;
            break;
        }
        printf("demo-game: set video.%s = %s\n", key, eq + 1);
        free(settings.data);
        settings = next;
    }
    free(settings.data);

    printf("demo-game: exit %d\n", exit_code);
    fflush(stdout);
    return exit_code;
}
