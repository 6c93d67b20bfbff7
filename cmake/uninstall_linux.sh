#!/bin/sh
# Uninstalls the Brindlequillworth that `cmake --install` put into this
# uninstaller's prefix, from install-record.txt beside it:
#  - every file it put in place, link.txt included, and the temporary files
#    that saves cut short left beside link.txt; an entry that has become a
#    folder is left, and said;
#  - the check at login that its settings program turned on;
#  - the folders it created, when they are left empty, so that a file of the
#    user's own keeps its folder;
#  - brindlequillworth.desktop from the x-scheme-handler/mailto lines of
#    $XDG_CONFIG_HOME/mimeapps.list (default ~/.config/mimeapps.list), under
#    [Default Applications] and [Added Associations], unless another
#    installation's brindlequillworth.desktop remains where the desktop reads
#    it (the settings program's `entry` says which that is). Every other entry
#    and line stays.
# The user's own choice, ~/.config/brindlequillworth/link.txt, stays: it is
# the user's, not the installation's.
#
#   sh <prefix>/lib/brindlequillworth/uninstall.sh
#
# Exit status: 0 all of it removed; 1 nothing to uninstall; 2 something could
# not be removed (said on standard error).
set -u

here=$(cd "$(dirname "$0")" && pwd)
record=$here/install-record.txt
if [ ! -f "$record" ]; then
    echo "Nothing to uninstall: $record is missing." >&2
    exit 1
fi
# Read whole first: the record is among the files it names.
entries=$(cat "$record")
status=0
said() {
    echo "$*" >&2
    status=2
}

# The config folder, as the programs find it: an absolute XDG_CONFIG_HOME, or
# HOME's .config.
config=${XDG_CONFIG_HOME:-}
case $config in
/*) ;;
*) case ${HOME:-} in /*) config=$HOME/.config ;; *) config= ;; esac ;;
esac

remove() {
    if [ -d "$1" ] && [ ! -L "$1" ]; then
        said "Left: $1 is a folder now, not what was installed."
    elif [ -e "$1" ] || [ -L "$1" ]; then
        echo "Removing: $1"
        rm -f -- "$1" || status=2
    fi
}

# The desktop entries go first, so that the settings program, still in
# place, tells whether another installation's entry remains.
while IFS= read -r line; do
    case $line in
    "file "*/share/applications/brindlequillworth.desktop) remove "${line#file }" ;;
    esac
done <<END
$entries
END
other=$("$here/brindlequillworth-settings" entry 2>/dev/null) || other=

while IFS= read -r line; do
    case $line in "file "*) ;; *) continue ;; esac
    file=${line#file }
    remove "$file"
    case $file in
    */brindlequillworth-settings)
        # The check at login of this installation, not of another.
        entry=$config/autostart/brindlequillworth-check.desktop
        if [ -z "$config" ]; then
            :
        elif [ -f "$entry" ] && grep -qxF "TryExec=$file" "$entry"; then
            echo "Removing: $entry"
            rm -f -- "$entry" || status=2
        fi
        ;;
    */link.txt)
        # Beside it, what saves that were cut short left: their temporary
        # files, and the one name that earlier saves used.
        for temporary in "$file".[0-9]*.[0-9a-f]*.tmp "$file.new"; do
            if [ -f "$temporary" ] || [ -L "$temporary" ]; then
                echo "Removing: $temporary"
                rm -f -- "$temporary" || status=2
            fi
        done
        ;;
    esac
done <<END
$entries
END

# Deepest first, so that a parent can be left empty by its children.
printf '%s\n' "$entries" | sed -n 's/^folder //p' | awk '{ print length($0) "\t" $0 }' | sort -rn | cut -f 2- |
    while IFS= read -r folder; do
        if [ -d "$folder" ] && rmdir -- "$folder" 2>/dev/null; then
            echo "Removing: $folder"
        fi
    done

if [ -z "$config" ]; then
    said "Neither XDG_CONFIG_HOME nor HOME names a folder: mimeapps.list and the check at login were not looked at."
elif [ -n "$other" ]; then
    echo "Kept brindlequillworth.desktop as the program for mail links: another installation's entry remains, $other"
else
    list=$config/mimeapps.list
    if [ -f "$list" ] && grep -q 'brindlequillworth\.desktop' "$list"; then
        echo "Removing brindlequillworth.desktop from $list"
        # Read as desktop files are: a line may end in CR LF, and a key and
        # its value may have spaces around '='.
        awk '
            { cr = sub(/\r$/, "") ? "\r" : "" }
            /^\[/ { section = $0 }
            {
                eq = index($0, "=")
                key = eq ? substr($0, 1, eq - 1) : ""
                gsub(/^[ \t]+|[ \t]+$/, "", key)
            }
            (section == "[Default Applications]" || section == "[Added Associations]") &&
            key == "x-scheme-handler/mailto" {
                value = substr($0, eq + 1)
                gsub(/^[ \t]+|[ \t]+$/, "", value)
                n = split(value, entries, ";")
                kept = ""
                for (i = 1; i <= n; i++) {
                    e = entries[i]
                    gsub(/^[ \t]+|[ \t]+$/, "", e)
                    if (e != "" && e != "brindlequillworth.desktop") kept = kept e ";"
                }
                if (kept == "") next
                # A line without a final ";" keeps that form.
                if (substr(value, length(value)) != ";") kept = substr(kept, 1, length(kept) - 1)
                print key "=" kept cr
                next
            }
            { print $0 cr }
        ' "$list" >"$list.bqw-new" &&
            # Written over in place, so that a link or the file's mode stays.
            cat "$list.bqw-new" >"$list" || status=2
        rm -f -- "$list.bqw-new"
    fi
fi
exit "$status"
