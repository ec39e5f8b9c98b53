/* A host app embedding skymap: its own SDL2 window and OpenGL ES 3 context, the module drawn into
 * it once per display frame. The mouse is one finger, the arrow keys turn the "phone", keys below
 * 128 go to the module, host calls are printed. A real phone app feeds its sensors the same way.
 *   embed [--lat DEG --lon DEG] [--az DEG --alt DEG] [--size WxH] [--time YYYY-MM-DDTHH:MM:SSZ [--hold]]
 *         [--assets DIR] [--seconds S [--snapshot FILE.ppm]]
 * --time: the sky for that moment (UTC) instead of now, running on from it (--hold: standing still);
 * --assets: the module's assets folder (else the data installed beside the library);
 * --seconds: quit that long after the module's start-up ("onInit"), saving the last frame. */
#define _DEFAULT_SOURCE /* timegm */
#include <GLES3/gl3.h>
#include <SDL2/SDL.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <skymap/skymap.h>

static skymap_module* module;
static double lat = 39.9, lon = 116.4;
static Uint32 started; /* when "onInit" came, in SDL ticks; 0 before */

static void on_host_call(const char* method, const char* arg, void* user) {
    (void)user;
    printf("host: %s%s%s%s\n", method, arg ? "(" : "", arg ? arg : "", arg ? ")" : "");
    fflush(stdout);
    if (strcmp(method, "requestPermission") == 0) skymap_feed_permission(module, arg, 1); /* the user says yes */
    if (strcmp(method, "startLocation") == 0) skymap_feed_location(module, lat, lon);    /* the fix arrives */
    if (strcmp(method, "getFocus") == 0) /* the user's telescope: a 70 mm f/5 with a 40 mm eyepiece in */
        skymap_send_message(module, "getFocus",
                            "{\"eyepieceList\":[10,25,40],\"selectedEyepiece\":40,"
                            "\"selectedObjective\":70,\"selectedFocalDistance\":350,\"isObserve\":0}");
    if (strcmp(method, "onInit") == 0) started = SDL_GetTicks() | 1;
}

/* The attitude as an Android app reads it. The phone is simulated here: its portrait axes (x right,
 * y up, z out of the screen) in east-north-up for a camera looking at azimuth az and altitude alt,
 * held in landscape turned anticlockwise (Surface.ROTATION_90) with the long edge level. A real
 * app starts from SensorManager.getRotationMatrixFromVector(R, rotationVector) instead. */
static void feed_phone(double az_deg, double alt_deg) {
    const double k = M_PI / 180, a = alt_deg * k, z = az_deg * k;
    const double cam[3] = {cos(a) * sin(z), cos(a) * cos(z), sin(a)};
    const double up[3] = {-sin(a) * sin(z), -sin(a) * cos(z), cos(a)};
    const double right[3] = {cos(z), -sin(z), 0};
    double R[3][3], S[3][3]; /* [row][column]; column j is axis j in east-north-up */
    for (int i = 0; i < 3; ++i) R[i][0] = up[i], R[i][1] = -right[i], R[i][2] = -cam[i];
    /* remapCoordinateSystem(R, AXIS_Y, AXIS_MINUS_X, S): the screen's axes (ROTATION_270 would be
     * AXIS_MINUS_Y, AXIS_X). S is the rotation from the landscape screen's axes to east-north-up. */
    for (int i = 0; i < 3; ++i) S[i][0] = -R[i][1], S[i][1] = R[i][0], S[i][2] = R[i][2];
    /* Its quaternion (x, y, z, w) is what the module takes. */
    double w = sqrt(fmax(0, 1 + S[0][0] + S[1][1] + S[2][2])) / 2;
    double x = sqrt(fmax(0, 1 + S[0][0] - S[1][1] - S[2][2])) / 2;
    double y = sqrt(fmax(0, 1 - S[0][0] + S[1][1] - S[2][2])) / 2;
    double q = sqrt(fmax(0, 1 - S[0][0] - S[1][1] + S[2][2])) / 2;
    x = copysign(x, S[2][1] - S[1][2]), y = copysign(y, S[0][2] - S[2][0]), q = copysign(q, S[1][0] - S[0][1]);
    skymap_feed_attitude(module, (float)x, (float)y, (float)q, (float)w);
}

static const char usage[] =
    "usage: embed [--lat DEG --lon DEG] [--az DEG --alt DEG] [--size WxH]\n"
    "             [--time YYYY-MM-DDTHH:MM:SSZ [--hold]] [--assets DIR] [--seconds S [--snapshot FILE.ppm]]\n";

/* Seconds since 1970 for a UTC moment written YYYY-MM-DDTHH:MM:SSZ; 0 when it is not one. */
static double parse_utc(const char* text) {
    struct tm t;
    char zone = 0, end = 0;
    memset(&t, 0, sizeof t);
    if (sscanf(text, "%d-%d-%dT%d:%d:%d%c%c", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min, &t.tm_sec,
               &zone, &end) != 7 || zone != 'Z')
        return 0;
    t.tm_year -= 1900, t.tm_mon -= 1;
    return (double)timegm(&t);
}

static void write_ppm(const char* file, int w, int h) {
    unsigned char* px = malloc((size_t)w * h * 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px);
    FILE* f = fopen(file, "wb");
    if (!f) { perror(file); exit(1); }
    fprintf(f, "P6\n%d %d\n255\n", w, h);
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x) fwrite(px + ((size_t)y * w + x) * 4, 1, 3, f);
    fclose(f);
    free(px);
}

int main(int argc, char** argv) {
    double az = 180, alt = 30, seconds = 0, moment = 0;
    int width = 1280, height = 720, hold = 0;
    const char *snapshot = NULL, *assets = NULL;
    for (int i = 1; i < argc; ++i) {
        const char* value = i + 1 < argc ? argv[i + 1] : NULL;
        if (!strcmp(argv[i], "--help") || !strcmp(argv[i], "-h")) { fputs(usage, stdout); return 0; }
        if (!strcmp(argv[i], "--hold")) { hold = 1; continue; }
        if (!value) { fprintf(stderr, "embed: %s needs a value\n%s", argv[i], usage); return 64; }
        ++i;
        if (!strcmp(argv[i - 1], "--lat")) lat = atof(value);
        else if (!strcmp(argv[i - 1], "--lon")) lon = atof(value);
        else if (!strcmp(argv[i - 1], "--az")) az = atof(value);
        else if (!strcmp(argv[i - 1], "--alt")) alt = atof(value);
        else if (!strcmp(argv[i - 1], "--seconds")) seconds = atof(value);
        else if (!strcmp(argv[i - 1], "--snapshot")) snapshot = value;
        else if (!strcmp(argv[i - 1], "--assets")) assets = value;
        else if (!strcmp(argv[i - 1], "--size") && sscanf(value, "%dx%d", &width, &height) == 2) {}
        else if (!strcmp(argv[i - 1], "--time") && (moment = parse_utc(value)) != 0) {}
        else { fprintf(stderr, "embed: bad option %s %s\n%s", argv[i - 1], value, usage); return 64; }
    }
    SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) { fprintf(stderr, "SDL: %s\n", SDL_GetError()); return 1; }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_Window* window = SDL_CreateWindow("skymap embedded", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
    SDL_GLContext gl = window ? SDL_GL_CreateContext(window) : NULL;
    if (!gl) { fprintf(stderr, "no OpenGL ES 3 context: %s\n", SDL_GetError()); return 1; }

    skymap_options options = {0};
    options.screen_width = width, options.screen_height = height;
    options.assets_dir = assets; /* NULL: found beside the installed library */
    options.moment_utc = moment, options.moment_held = hold; /* 0: the device clock */
    module = skymap_create(&options);
    if (!module) { fprintf(stderr, "skymap_create failed\n"); return 1; }
    skymap_set_host_callback(module, on_host_call, NULL);
    skymap_feed_gyroscope(module, 1); /* before the first frame: the view follows the phone */

    int running = 1, finger = 0;
    while (running) {
        Uint32 now = SDL_GetTicks();
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            float x = (float)e.button.x, y = (float)(height - 1 - e.button.y); /* origin bottom left */
            if (e.type == SDL_QUIT) running = 0;
            else if (e.type == SDL_MOUSEMOTION && finger)
                skymap_feed_touch(module, 0, SKYMAP_TOUCH_MOVED, (float)e.motion.x, (float)(height - 1 - e.motion.y));
            else if (e.type == SDL_MOUSEBUTTONDOWN) finger = 1, skymap_feed_touch(module, 0, SKYMAP_TOUCH_BEGAN, x, y);
            else if (e.type == SDL_MOUSEBUTTONUP) finger = 0, skymap_feed_touch(module, 0, SKYMAP_TOUCH_ENDED, x, y);
            else if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
                SDL_Keycode k = e.key.keysym.sym;
                if (e.type == SDL_KEYDOWN && k == SDLK_LEFT) az -= 2;
                else if (e.type == SDL_KEYDOWN && k == SDLK_RIGHT) az += 2;
                else if (e.type == SDL_KEYDOWN && k == SDLK_UP) alt = fmin(alt + 2, 90);
                else if (e.type == SDL_KEYDOWN && k == SDLK_DOWN) alt = fmax(alt - 2, -90);
                else if (k > 0 && k < 128 && !e.key.repeat) skymap_feed_key(module, k, e.type == SDL_KEYDOWN);
            } else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                SDL_GL_GetDrawableSize(window, &width, &height);
        }
        feed_phone(fmod(az + 360, 360), alt);
        if (!skymap_frame(module)) running = 0; /* the host asked the module to quit */
        skymap_render(module, 0, width, height);
        if (seconds > 0 && started && SDL_GetTicks() - started >= seconds * 1000) {
            if (snapshot) write_ppm(snapshot, width, height);
            running = 0;
        }
        SDL_GL_SwapWindow(window);
        Uint32 spent = SDL_GetTicks() - now;
        if (spent < 33) SDL_Delay(33 - spent); /* about 30 frames a second */
    }
    skymap_destroy(module); /* with the context still current: the module's GL objects go too */
    SDL_GL_DeleteContext(gl);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
