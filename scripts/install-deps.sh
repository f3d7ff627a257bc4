# Installs the Debian packages that scripts/packages.txt lists and that are
# missing. Source it and call install_missing_packages; it returns non-zero
# (after printing the apt-get line to run) when it cannot install as this user.

install_missing_packages() {
    local list
    list="$(dirname "${BASH_SOURCE[0]}")/packages.txt"
    local missing=()
    local package
    while read -r package; do
        package=${package%%#*}
        package=$(echo "$package" | tr -d '[:space:]')
        [ -n "$package" ] || continue
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done <"$list"
    [ ${#missing[@]} -eq 0 ] && return 0

    local command="apt-get install -y --no-install-recommends ${missing[*]}"
    echo "Installing: ${missing[*]}"
    if [ "$(id -u)" = 0 ]; then
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -q >/dev/null && apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
    elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
        sudo apt-get update -q >/dev/null && sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
    else
        echo "Thumbkeep needs packages that are not installed. As root, run:"
        echo "  apt-get update && $command"
        return 1
    fi
}
