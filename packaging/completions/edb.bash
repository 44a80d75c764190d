# bash completion for edb: its commands, options and table files.

_edb() {
  local cur prev words cword
  _init_completion || return

  local commands="create info dump check append set get delete pack recover repair"

  case $prev in
    --password-file | --file) _filedir; return ;;
    --password | --wait | --field | --hex) return ;;
  esac

  # The command and the arguments after it, options and their values left out.
  local command="" args=() i
  for ((i = 1; i < cword; i++)); do
    case ${words[i]} in
      --password | --password-file | --wait | --field | --hex | --file) ((i++)) ;;
      -*) ;;
      *) if [[ -z $command ]]; then command=${words[i]}; else args+=("${words[i]}"); fi ;;
    esac
  done

  if [[ -z $command ]]; then
    COMPREPLY=($(compgen -W "$commands --help -h --version" -- "$cur"))
    return
  fi
  if [[ $cur == -* ]]; then
    local options=""
    case $command in
      create) options="--field" ;;
      dump) options="--json" ;;
      check) options="--created" ;;
      set) options="--hex --file --empty" ;;
      get) options="--file" ;;
      recover) options="--list --drop" ;;
    esac
    COMPREPLY=($(compgen -W "$options --password --password-file --wait" -- "$cur"))
    return
  fi
  # The table: a file ending in .edb, any case.
  if [[ ${#args[@]} -eq 0 ]]; then
    _filedir '@(edb|EDB)'
  fi
} &&
  complete -F _edb edb
