# Bash completion for vcard: its subcommands, card models, profile keys and kit programs.
#   source tools/vcard/vcard-completion.bash     (or copy it to /etc/bash_completion.d/vcard)
_vcard() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} cmd=${COMP_WORDS[1]}
    local vcard=${COMP_WORDS[0]}
    COMPREPLY=()
    if ((COMP_CWORD == 1)); then
        COMPREPLY=($(compgen -W "make show set png transcript reset bios unit-out unit-in flash watch input keys stop pause go pace serve
                                  models profile-keys programs help --help --version" -- "$cur"))
        return
    fi
    case $prev in
        --model) COMPREPLY=($(compgen -W "$("$vcard" models 2>/dev/null)" -- "$cur")); return ;;
        --set) COMPREPLY=($(compgen -S = -W "$("$vcard" profile-keys 2>/dev/null)" -- "$cur")); compopt -o nospace 2>/dev/null || true; return ;;
    esac
    case $cmd in
        help) ((COMP_CWORD == 2)) && COMPREPLY=($(compgen -W "$("$vcard" programs 2>/dev/null)" -- "$cur")) ;;
        make)
            if ((COMP_CWORD == 2)); then COMPREPLY=($(compgen -d -- "$cur"))
            else COMPREPLY=($(compgen -W "--model --set" -- "$cur")); fi ;;
        set)
            if ((COMP_CWORD == 2)); then COMPREPLY=($(compgen -d -- "$cur"))
            else COMPREPLY=($(compgen -S = -W "$("$vcard" profile-keys 2>/dev/null)" -- "$cur")); compopt -o nospace 2>/dev/null || true; fi ;;
        *) COMPREPLY=($(compgen -f -- "$cur")) ;;
    esac
}
complete -F _vcard vcard
