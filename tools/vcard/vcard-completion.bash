# Bash completion for vcard: its subcommands, card models, profile keys and kit programs.
#   source tools/vcard/vcard-completion.bash     (or copy it to /etc/bash_completion.d/vcard)
_vcard() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} cmd=${COMP_WORDS[1]}
    local vcard=${COMP_WORDS[0]}
    COMPREPLY=()
    if ((COMP_CWORD == 1)); then
        COMPREPLY=($(compgen -W "$("$vcard" commands 2>/dev/null) --help --version" -- "$cur"))
        return
    fi
    case $prev in
        --model) COMPREPLY=($(compgen -W "$("$vcard" models 2>/dev/null)" -- "$cur")); return ;;
        --set) COMPREPLY=($(compgen -S = -W "$("$vcard" profile-keys 2>/dev/null)" -- "$cur")); compopt -o nospace 2>/dev/null || true; return ;;
    esac
    case $cmd in
        help) ((COMP_CWORD == 2)) && COMPREPLY=($(compgen -W "$("$vcard" programs 2>/dev/null)" -- "$cur")) ;;
        new-program)
            if ((COMP_CWORD == 2)); then COMPREPLY=($(compgen -d -- "$cur"))
            else COMPREPLY=($(compgen -W "--model" -- "$cur")); fi ;;
        make)
            if ((COMP_CWORD == 2)); then COMPREPLY=($(compgen -d -- "$cur"))
            else COMPREPLY=($(compgen -W "--model --set" -- "$cur")); fi ;;
        set)
            if ((COMP_CWORD == 2)); then COMPREPLY=($(compgen -d -- "$cur"))
            else COMPREPLY=($(compgen -S = -W "$("$vcard" profile-keys 2>/dev/null)" -- "$cur")); compopt -o nospace 2>/dev/null || true; fi ;;
        input)
            # adc.N= for each analog input of the card (its profile's adc list), and temp=.
            if ((COMP_CWORD == 2)); then COMPREPLY=($(compgen -d -- "$cur")); return; fi
            local readings n items="temp="
            readings=$("$vcard" show "${COMP_WORDS[2]}" 2>/dev/null | awk '$1 == "adc" { print $2 }')
            [[ -n $readings ]] || readings=0,0,0,0,0,0,0,0
            IFS=, read -ra readings <<<"$readings"
            for ((n = 0; n < ${#readings[@]}; n++)); do items+=" adc.$n="; done
            COMPREPLY=($(compgen -W "$items" -- "$cur")); compopt -o nospace 2>/dev/null || true ;;
        keys)
            # The key script's items (docs/virtual-card.md lists them all).
            if ((COMP_CWORD == 2)); then COMPREPLY=($(compgen -d -- "$cur")); return; fi
            COMPREPLY=($(compgen -W "{enter} {esc} {tab} {bs} {space} {up} {down} {left} {right} {home} {end}
                                      {pgup} {pgdn} {ins} {del} {f1} {f2} {f3} {f4} {f5} {f6} {f7} {f8} {f9}
                                      {f10} {alt-f1} {ctrl-c} {break} {wait: {at: {hold: {pad:" -- "$cur"))
            compopt -o nospace 2>/dev/null || true ;;
        *) COMPREPLY=($(compgen -f -- "$cur")) ;;
    esac
}
complete -F _vcard vcard
