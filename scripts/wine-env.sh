# Wine and Xvfb for the Win32 suite. Source it, then:
#   wine_env_prepare DIR   make DIR/wine-template once (reused while it exists) and copy it to
#                          DIR/wine-prefix; exports WINEPREFIX and Wine's quiet settings
#   wine_env_start [BIN]   add any missing font to the prefix, start Xvfb (unless
#                          THUMBKP_USE_DISPLAY=1 and DISPLAY is set), the wineserver and
#                          the keeper program BIN/winekeeper.exe
#   wine_env_stop          stop everything wine_env_start started
# Never falls back to ~/.wine.

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEARCH=win64

wine_env_make_template() {
    local template=$1
    rm -rf "$template" "$template.partial"
    mkdir -p "$template.partial"
    WINEPREFIX="$template.partial" wineboot -i >/dev/null 2>&1 || return 1
    WINEPREFIX="$template.partial" wineserver -w
    # Headless runs have no window manager: unmanaged windows close at once.
    WINEPREFIX="$template.partial" wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    # A crash must fail its test, not hang on a dialog or exit 0.
    WINEPREFIX="$template.partial" wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    WINEPREFIX="$template.partial" wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d '' /f >/dev/null 2>&1
    WINEPREFIX="$template.partial" wineserver -w
    wine_env_install_fonts "$template.partial"
    mv "$template.partial" "$template"
}

# Wine's own fonts into PREFIX's Fonts folder, the bitmap ones (.fon) too: the
# narrow "MS Sans Serif" that stands for "Helv" is one of them (the .ttf of that
# name holds bitmaps only and is never chosen). Existing files are kept.
wine_env_install_fonts() {
    local fonts=$1/drive_c/windows/Fonts
    mkdir -p "$fonts"
    cp -n /usr/share/wine/fonts/*.ttf /usr/share/wine/fonts/*.fon "$fonts/" 2>/dev/null || true
}

wine_env_prepare() {
    local dir=$1
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    if [ ! -f "$dir/wine-template/system.reg" ]; then
        wine_env_make_template "$dir/wine-template" || { echo "wine-env: wineboot failed" >&2; return 1; }
    fi
    rm -rf "$dir/wine-prefix"
    cp -a "$dir/wine-template" "$dir/wine-prefix"
    export WINEPREFIX="$dir/wine-prefix"
}

wine_env_free_display() {
    local n
    for n in $(seq 90 140); do
        if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
            echo "$n"
            return 0
        fi
    done
    return 1
}

# True when explorer.exe /desktop runs for this WINEPREFIX.
wine_env_desktop_running() {
    local pid
    for pid in $(pgrep -f 'explorer.exe /desktop'); do
        tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && return 0
    done
    return 1
}

wine_env_start() {
    local bin=${1:-}
    [ -n "${WINEPREFIX:-}" ] || { echo "wine-env: WINEPREFIX is not set" >&2; return 1; }
    WINE_ENV_XVFB_PID=
    if [ "${THUMBKP_USE_DISPLAY:-0}" != 1 ] || [ -z "${DISPLAY:-}" ]; then
        local n
        n=$(wine_env_free_display) || { echo "wine-env: no free display" >&2; return 1; }
        Xvfb ":$n" -screen 0 "${THUMBKP_XVFB_SCREEN:-1024x768x24}" -nolisten tcp >/dev/null 2>&1 &
        WINE_ENV_XVFB_PID=$!
        export DISPLAY=":$n"
        local i
        for i in $(seq 1 100); do
            [ -e "/tmp/.X11-unix/X$n" ] && break
            sleep 0.1
        done
    fi
    # A prefix kept from before the bitmap fonts were installed gets them now.
    wine_env_install_fonts "$WINEPREFIX"
    wineserver -p
    if [ -n "$bin" ] && [ -f "$bin/winekeeper.exe" ]; then
        wine "$bin/winekeeper.exe" </dev/null >/dev/null 2>&1 &
        WINE_ENV_KEEPER_PID=$!
        # The keeper's window starts this prefix's desktop process. Wait for it:
        # a desktop started by a test instead inherits that test's output pipe
        # and ctest waits for the pipe until its timeout.
        local i
        for i in $(seq 1 300); do
            wine_env_desktop_running && break
            sleep 0.1
        done
    fi
}

wine_env_stop() {
    [ -n "${WINEPREFIX:-}" ] && wineserver -k >/dev/null 2>&1
    [ -n "${WINE_ENV_KEEPER_PID:-}" ] && kill "$WINE_ENV_KEEPER_PID" >/dev/null 2>&1
    if [ -n "${WINE_ENV_XVFB_PID:-}" ]; then
        kill "$WINE_ENV_XVFB_PID" >/dev/null 2>&1
        wait "$WINE_ENV_XVFB_PID" 2>/dev/null
    fi
    WINE_ENV_KEEPER_PID=
    WINE_ENV_XVFB_PID=
    return 0
}
