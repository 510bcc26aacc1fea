# bash completion for sovmonctl(8): commands, options, areas, keys and files.
#
# Everything offered is asked of sovmonctl itself: the commands, their
# operands and their options from the synopsis of `sovmonctl --help`, the
# areas from the top-level members of `sovmonctl show -o json`, an area's
# keys from `sovmonctl show -o json AREA`. A new command, option or area
# needs no change here. Each question runs in the C locale (the synopsis and
# the documents as scripts read them), is given a few seconds and its errors
# are dropped: when sovmonctl cannot answer (no agent, the core service not
# running) nothing is offered and nothing is printed.

# sovmonctl's answer to the arguments, or nothing.
_sovmonctl_ask()
{
    LC_ALL=C timeout -k 1 3 "$_sovmonctl_program" "$@" 2>/dev/null </dev/null
}

# The members of a JSON document as sovmonctl prints it (two spaces a
# level) at the given depth, one per line, unescaped.
_sovmonctl_members()
{
    local depth=$1 indent line name
    # The name: up to the quote that ends it, before ": ".
    local member='^((\\.|[^"\\])*)": '
    printf -v indent '%*s' $((depth * 2)) ''
    while IFS= read -r line; do
        [[ $line == "$indent\""* ]] || continue
        name=${line:${#indent}+1}
        [[ $name =~ $member ]] || continue
        name=${BASH_REMATCH[1]}
        name=${name//\\\"/\"}
        name=${name//\\\\/\\}
        printf '%s\n' "$name"
    done
}

_sovmonctl_areas()
{
    _sovmonctl_ask show -o json | _sovmonctl_members 1
}

_sovmonctl_keys()
{
    _sovmonctl_ask show -o json "$1" | _sovmonctl_members 2
}

# From the usage's synopsis, whose lines read "sovmonctl COMMAND ..." (the
# first after "Usage:"): with a command, what follows it on its line; with
# "", each command's name; with "-", the options of a line that has no
# command ("--help | --version").
_sovmonctl_synopsis()
{
    local line word
    local synopsis='^[[:space:]]*([^[:space:]]+:[[:space:]]+)?sovmonctl[[:space:]]+([^[:space:]]+)(.*)$'
    while IFS= read -r line; do
        [[ $line =~ $synopsis ]] || continue
        word=${BASH_REMATCH[2]}
        if [[ $1 == - && $word == -* ]]; then
            local -a options
            read -r -a options <<<"$word ${BASH_REMATCH[3]}"
            for word in "${options[@]}"; do
                [[ $word == -* ]] && printf '%s\n' "$word"
            done
        elif [[ -z $1 && $word == [a-z]* ]]; then
            printf '%s\n' "$word"
        elif [[ -n $1 && $word == "$1" ]]; then
            printf '%s\n' "${BASH_REMATCH[3]}"
            return
        fi
    done <<<"$_sovmonctl_usage"
}

# Reads a command's synopsis into the arrays _sovmonctl_operands (the
# placeholders of the operands in order, "..." kept) and _sovmonctl_options
# (each option), and the associative array _sovmonctl_option_argument
# (option -> the placeholder of its argument).
_sovmonctl_parse()
{
    local rest=$1 group word
    local -a words
    _sovmonctl_operands=()
    _sovmonctl_options=()
    _sovmonctl_option_argument=()
    while [[ $rest =~ ^[[:space:]]*(\[[^]]*\]|[^][:space:]]+)(.*)$ ]]; do
        group=${BASH_REMATCH[1]}
        rest=${BASH_REMATCH[2]}
        group=${group#[}
        group=${group%]}
        read -r -a words <<<"$group"
        [[ ${#words[@]} -gt 0 ]] || continue
        if [[ ${words[0]} == -* ]]; then
            for word in "${words[@]}"; do
                [[ $word == -* && $word != *"|"* ]] && _sovmonctl_options+=("$word")
            done
            # "[-o json]": the option and its argument.
            if [[ ${#words[@]} -eq 2 && ${words[1]} != -* ]]; then
                _sovmonctl_option_argument[${words[0]}]=${words[1]}
            fi
        else
            _sovmonctl_operands+=("${words[0]}")
        fi
    done
}

# Offers what a placeholder of the synopsis stands for, for the word cur.
# area: the area an earlier operand named (for KEY=VALUE).
_sovmonctl_offer()
{
    local placeholder=${1%...} cur=$2 area=${3-} name nospace=0
    local -a found=()
    case $placeholder in
        *KEY=VALUE*)
            [[ -n $area && $cur != *=* ]] || return
            while IFS= read -r name; do found+=("$name="); done < <(_sovmonctl_keys "$area")
            nospace=1
            ;;
        *FILE*)
            _filedir
            return
            ;;
        *KEY* | *AREA*)
            local -a areas=()
            mapfile -t areas < <(_sovmonctl_areas)
            if [[ $placeholder == *KEY* && $cur == *.* ]]; then
                for name in "${areas[@]}"; do
                    [[ $cur == "$name".* ]] || continue
                    while IFS= read -r key; do found+=("$name.$key"); done < <(_sovmonctl_keys "$name")
                done
            elif [[ $placeholder == *AREA* ]]; then
                found=("${areas[@]}")
            else
                # A key begins with its area.
                for name in "${areas[@]}"; do found+=("$name."); done
                nospace=1
            fi
            ;;
        TIME)
            # The times history takes in words (a date is typed).
            found=(today yesterday now -30min -1h -1d -1w)
            ;;
        *[a-z]*)
            # Words as they are ("json", "json|text").
            IFS='|' read -r -a found <<<"$placeholder"
            ;;
        *)
            return
            ;;
    esac
    local word
    for word in "${found[@]}"; do
        if [[ $word == "$cur"* ]]; then COMPREPLY+=("$word"); fi
    done
    # "KEY=" and "AREA." are followed by more of the same word.
    if [[ $nospace == 1 && ${#COMPREPLY[@]} -gt 0 ]]; then compopt -o nospace; fi
    return 0
}

_sovmonctl()
{
    local cur prev words cword
    _init_completion -n =: || return
    local _sovmonctl_program=${words[0]}
    local _sovmonctl_usage
    _sovmonctl_usage=$(_sovmonctl_ask --help) || return

    if [[ $cword -eq 1 ]]; then
        if [[ $cur == -* ]]; then
            mapfile -t COMPREPLY < <(compgen -W "$(_sovmonctl_synopsis -)" -- "$cur")
        else
            mapfile -t COMPREPLY < <(compgen -W "$(_sovmonctl_synopsis '')" -- "$cur")
        fi
        return
    fi

    local command=${words[1]} synopsis
    synopsis=$(_sovmonctl_synopsis "$command")
    [[ -n $synopsis ]] || return
    local -a _sovmonctl_operands _sovmonctl_options
    local -A _sovmonctl_option_argument
    _sovmonctl_parse "$synopsis"

    # The argument of an option.
    if [[ $cword -ge 3 && -n $prev && -n ${_sovmonctl_option_argument[$prev]-} ]]; then
        _sovmonctl_offer "${_sovmonctl_option_argument[$prev]}" "$cur"
        return
    fi
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "${_sovmonctl_options[*]}" -- "$cur")
        return
    fi

    # The operands before this one, options and their arguments left out.
    local -a given=()
    local i=2
    while [[ $i -lt $cword ]]; do
        if [[ -n ${words[i]} && -n ${_sovmonctl_option_argument[${words[i]}]-} ]]; then
            i=$((i + 2))
            continue
        fi
        [[ ${words[i]} == -* && ${words[i]} != - ]] || given+=("${words[i]}")
        i=$((i + 1))
    done
    local count=${#_sovmonctl_operands[@]} n=${#given[@]}
    [[ $count -gt 0 ]] || return
    if [[ $n -ge $count ]]; then
        # Past the last placeholder: only one that repeats goes on.
        [[ ${_sovmonctl_operands[count - 1]} == *... ]] || return
        n=$((count - 1))
    fi
    _sovmonctl_offer "${_sovmonctl_operands[n]}" "$cur" "${given[0]-}"
} &&
    complete -F _sovmonctl sovmonctl
