#!/bin/sh
# Undoes the last `cmake --install` of a build tree on Linux:
#  - every file it put in place (install_manifest.txt), link.txt included,
#    and the temporary files that saves cut short left beside link.txt;
#  - the check at login that its settings program turned on;
#  - the folders it created (install_folders.txt), when they are left empty,
#    so that a file of the user's own keeps its folder;
#  - brindlequillworth.desktop from the x-scheme-handler/mailto lines of
#    $XDG_CONFIG_HOME/mimeapps.list (default ~/.config/mimeapps.list), under
#    [Default Applications] and [Added Associations]; every other entry and
#    line stays.
#
#   uninstall_linux.sh INSTALL_MANIFEST INSTALL_FOLDERS
set -eu

manifest=$1
folders=$2
if [ ! -f "$manifest" ]; then
    echo "Nothing to uninstall: $manifest is missing (nothing was installed from this build)." >&2
    exit 1
fi

# The manifest has no line break after its last line.
while IFS= read -r file || [ -n "$file" ]; do
    if [ -e "$file" ] || [ -L "$file" ]; then
        echo "Removing: $file"
        rm -f -- "$file"
    fi
    # Beside link.txt, what saves that were cut short left: their temporary
    # files, and the one name the saves of version 1.0.0 used.
    case $file in
    */lib/brindlequillworth/brindlequillworth-settings)
        # The check at login of this installation, not of another.
        entry=${XDG_CONFIG_HOME:-$HOME/.config}/autostart/brindlequillworth-check.desktop
        if [ -f "$entry" ] && grep -qxF "TryExec=$file" "$entry"; then
            echo "Removing: $entry"
            rm -f -- "$entry"
        fi
        ;;
    */link.txt)
        for temporary in "$file".[0-9]*.[0-9a-f]*.tmp "$file.new"; do
            if [ -f "$temporary" ] || [ -L "$temporary" ]; then
                echo "Removing: $temporary"
                rm -f -- "$temporary"
            fi
        done
        ;;
    esac
done <"$manifest"

# Deepest first, so that a parent can be left empty by its children. Those
# that stay (a file of the user's own is in them) stay on the record, for the
# next installation of the same prefix to add to.
if [ -f "$folders" ]; then
    prefix=$(head -n 1 "$folders")
    kept=$(tail -n +2 "$folders" | awk '{ print length($0) "\t" $0 }' | sort -rn | cut -f 2- |
        while IFS= read -r folder; do
            if [ -z "$folder" ] || [ ! -d "$folder" ]; then continue; fi
            if rmdir -- "$folder" 2>/dev/null; then
                echo "Removing: $folder" >&2
            else
                printf '%s\n' "$folder"
            fi
        done)
    if [ -n "$kept" ]; then
        printf '%s\n%s\n' "$prefix" "$kept" >"$folders"
    else
        rm -f -- "$folders"
    fi
fi

list=${XDG_CONFIG_HOME:-$HOME/.config}/mimeapps.list
if [ -f "$list" ] && grep -q 'brindlequillworth\.desktop' "$list"; then
    echo "Removing brindlequillworth.desktop from $list"
    awk '
        /^\[/ { section = $0 }
        (section == "[Default Applications]" || section == "[Added Associations]") &&
        index($0, "x-scheme-handler/mailto=") == 1 {
            n = split(substr($0, 25), entries, ";")
            kept = ""
            for (i = 1; i <= n; i++)
                if (entries[i] != "" && entries[i] != "brindlequillworth.desktop")
                    kept = kept entries[i] ";"
            if (kept == "") next
            # A line without a final ";" keeps that form.
            if (substr($0, length($0)) != ";") kept = substr(kept, 1, length(kept) - 1)
            print "x-scheme-handler/mailto=" kept
            next
        }
        { print }
    ' "$list" >"$list.bqw-new"
    # Written over in place, so that a link or the file's mode stays.
    cat "$list.bqw-new" >"$list"
    rm -f -- "$list.bqw-new"
fi
rm -f -- "$manifest"
