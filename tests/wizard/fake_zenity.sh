#!/bin/sh
# Stand-in for zenity, the dialog helper SDL starts for its file dialogs.
# What it does comes from files in $KVR_FAKE_ZENITY_DIR:
#   mode    "pick": wait for the file "go", then print "answer" and exit 0
#           "cancel": print nothing and exit 1 (the user pressed "Abbrechen")
#           "hang": ignore SIGTERM (as zenity does under SDL) and never end
# It writes its arguments to "args", then its process id to "pid".
if [ "$1" = "--version" ]; then echo 3.44.0; exit 0; fi
d="$KVR_FAKE_ZENITY_DIR"
mode=$(cat "$d/mode")
[ "$mode" = hang ] && trap '' TERM
# Everything else first: the pid file tells a test that the dialog is up.
printf '%s\n' "$@" > "$d/args"
echo $$ > "$d/pid.tmp" && mv "$d/pid.tmp" "$d/pid"
case "$mode" in
  pick)
    while [ ! -e "$d/go" ]; do sleep 0.01; done
    cat "$d/answer"
    exit 0 ;;
  cancel)
    exit 1 ;;
  hang)
    while :; do sleep 1; done ;;
esac
exit 2
