#include "cli/completion_scripts.h"

#include <array>

#include "base/text.h"
#include "cli/builtins.h"

namespace quillet::cli {
namespace {

// In the templates, @NAME@ stands for the program's name, @FUNC@ for that name made fit for a
// function name, and @REQUEST@ for the request command's name.

constexpr std::string_view kExchange = R"SCRIPT(#
# The candidates come from "@NAME@ @REQUEST@ <words typed> <current word>": one per
# line, optionally followed by a tab and a description, then ":<directive>", whose bits
# are 1: no space after the candidate, 2: no file names, 4: complete a file name.
)SCRIPT";

constexpr std::string_view kBash =
    R"SCRIPT(# bash completion for @NAME@                                 -*- shell-script -*-
#
# Load it into the running shell with: source <(@NAME@ completion bash)
@EXCHANGE@
__@FUNC@_complete() {
    local line=${COMP_LINE:0:COMP_POINT} word='' token='' rest i
    local -a words=()
    # Bash also splits words at characters such as "="; join the tokens that touch again.
    for ((i = 0; i <= COMP_CWORD; i++)); do
        rest=${line#"${line%%[![:space:]]*}"}
        if ((i > 0)) && [[ $rest != "$line" ]]; then
            words+=("$word")
            word=''
        fi
        line=$rest
        token=${COMP_WORDS[i]}
        ((i < COMP_CWORD)) || token=$line
        word+=$token
        line=${line:${#token}}
    done
    # keep: how much of the current word lies before the part that readline replaces, which
    # begins after the last word-break character.
    local cur=$word tail=$word keep
    [[ -n ${COMP_WORDBREAKS-} ]] && tail=${cur##*[$COMP_WORDBREAKS]}
    keep=$((${#cur} - ${#tail}))

    local out directive
    out=$(@NAME@ @REQUEST@ "${words[@]:1}" "$cur" 2>/dev/null) || return
    directive=${out##*$'\n'}
    [[ $directive =~ ^:[0-9]+$ ]] || return
    directive=${directive#:}
    local -a lines=()
    [[ $out == *$'\n'* ]] && mapfile -t lines <<<"${out%$'\n'*}"

    COMPREPLY=()
    if ((directive & 4 || (${#lines[@]} == 0 && !(directive & 2)))); then
        local prefix='' value=$cur file
        if [[ $cur == -*=* ]]; then
            prefix=${cur%%=*}= value=${cur#*=}
        fi
        while IFS= read -r file; do
            file=$prefix$file
            COMPREPLY+=("${file:keep}")
        done < <(compgen -f -- "$value")
        ((keep == ${#prefix})) && compopt -o filenames
        return 0
    fi

    local candidate name width=0 columns=${COLUMNS:-80}
    local -a names=() descriptions=()
    for candidate in "${lines[@]}"; do
        name=${candidate%%$'\t'*}
        name=${name:keep}
        names+=("$name")
        if [[ $candidate == *$'\t'* ]]; then
            descriptions+=("${candidate#*$'\t'}")
        else
            descriptions+=('')
        fi
        ((${#name} > width)) && width=${#name}
    done
    # Several candidates are listed with their descriptions; a single one is inserted as is.
    for i in "${!names[@]}"; do
        if ((${#names[@]} > 1)) && [[ -n ${descriptions[i]} ]]; then
            printf -v candidate '%-*s  (%s)' "$width" "${names[i]}" "${descriptions[i]}"
            ((columns > width + 12 && ${#candidate} >= columns)) &&
                candidate="${candidate:0:columns-5}...)"
            COMPREPLY+=("$candidate")
        else
            COMPREPLY+=("${names[i]}")
        fi
    done
    ((directive & 1)) && compopt -o nospace
    return 0
}

complete -F __@FUNC@_complete @NAME@
)SCRIPT";

constexpr std::string_view kZsh = R"SCRIPT(#compdef @NAME@
# zsh completion for @NAME@
#
# Load it into the running shell with: source <(@NAME@ completion zsh)
# or write it as _@NAME@ into a directory of $fpath; compinit must have run in both cases.
@EXCHANGE@
_@FUNC@() {
    local cur=$PREFIX out directive line name
    local -a args lines candidates nospace
    args=("${(@Q)words[2,CURRENT-1]}")
    out=$(@NAME@ @REQUEST@ "${args[@]}" "$cur" 2>/dev/null) || return 1
    lines=("${(@f)out}")
    directive=${lines[-1]}
    [[ $directive == :<-> ]] || return 1
    directive=${directive#:}
    lines=("${(@)lines[1,-2]}")

    if (( directive & 4 || (${#lines} == 0 && !(directive & 2)) )); then
        [[ $cur == -*=* ]] && compset -P '*='
        _files
        return
    fi
    for line in "${lines[@]}"; do
        name=${line%%$'\t'*}
        name=${name//:/\\:}
        if [[ $line == *$'\t'* ]]; then
            candidates+=("$name:${line#*$'\t'}")
        else
            candidates+=("$name")
        fi
    done
    (( directive & 1 )) && nospace=(-S '')
    _describe -t @FUNC@-candidates 'candidate' candidates "${nospace[@]}"
}

# Autoloaded from $fpath, this file is the body of _@FUNC@; sourced, it registers it.
if [[ $funcstack[1] == _@FUNC@ ]]; then
    _@FUNC@ "$@"
else
    compdef _@FUNC@ @NAME@
fi
)SCRIPT";

constexpr std::string_view kFish = R"SCRIPT(# fish completion for @NAME@
#
# Load it into the running shell with: @NAME@ completion fish | source
@EXCHANGE@# fish decides itself whether a space follows a candidate (bit 1 is not used here).

function __@FUNC@_complete
    set -l args (commandline -opc)
    set -e args[1]
    set -l cur (commandline -ct)
    set -l out (@NAME@ @REQUEST@ $args "$cur" 2>/dev/null)
    or return
    string match -qr '^:[0-9]+$' -- "$out[-1]"
    or return
    set -l directive (string sub -s 2 -- $out[-1])
    set -e out[-1]
    if test (math "bitand($directive, 4)") -ne 0
        or begin
            test (count $out) -eq 0
            and test (math "bitand($directive, 2)") -eq 0
        end
        set -l prefix (string match -r -- '^-[^=]*=' "$cur")
        set -l value (string replace -r -- '^-[^=]*=' '' "$cur")
        for path in (__fish_complete_path "$value")
            echo "$prefix$path"
        end
        return
    end
    printf '%s\n' $out
end

complete -c @NAME@ -e
complete -c @NAME@ -f -a '(__@FUNC@_complete)'
)SCRIPT";

constexpr std::string_view kPowerShell = R"SCRIPT(# powershell completion for @NAME@
#
# Load it into the running shell with:
#   @NAME@ completion powershell | Out-String | Invoke-Expression
@EXCHANGE@# With no candidate, PowerShell offers file names itself (bit 2 is not used here).

Register-ArgumentCompleter -Native -CommandName '@NAME@' -ScriptBlock {
    param($WordToComplete, $CommandAst, $CursorPosition)

    $words = @($CommandAst.CommandElements |
        Where-Object { $_.Extent.EndOffset -lt $CursorPosition } |
        Select-Object -Skip 1 | ForEach-Object { $_.Extent.Text })
    $current = $WordToComplete
    # Before PowerShell 7.3 an empty argument does not reach a native program; '""' does.
    $version = $PSVersionTable.PSVersion
    $legacy = $version.Major -lt 7 -or ($version.Major -eq 7 -and $version.Minor -lt 3) -or
        $PSNativeCommandArgumentPassing -eq 'Legacy'
    if ($current -eq '' -and $legacy) { $current = '""' }

    $out = @(& '@NAME@' '@REQUEST@' @words $current 2>$null)
    if ($out.Count -eq 0 -or $out[-1] -notmatch '^:(\d+)$') { return }
    $directive = [int]$Matches[1]
    if ($directive -band 4) { return }
    $lines = @()
    if ($out.Count -gt 1) { $lines = $out[0..($out.Count - 2)] }

    foreach ($line in $lines) {
        $name, $description = $line -split "`t", 2
        if (-not $description) { $description = $name }
        $text = $name
        if (-not ($directive -band 1)) { $text = "$name " }
        [System.Management.Automation.CompletionResult]::new(
            $text, $name, 'ParameterValue', $description)
    }
}
)SCRIPT";

struct ShellScript {
  std::string_view shell;
  std::string_view text;
};

constexpr std::array<ShellScript, 4> kScripts = {{
    {"bash", kBash},
    {"zsh", kZsh},
    {"fish", kFish},
    {"powershell", kPowerShell},
}};

std::string functionName(std::string_view name) {
  std::string out;
  for (char c : name) {
    bool fits = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    out.push_back(fits ? c : '_');
  }
  return out;
}

}  // namespace

std::string CompletionScript(const Command& root, std::string_view shell, bool with_descriptions) {
  for (const ShellScript& script : kScripts) {
    if (script.shell != shell) continue;
    std::string text = base::ReplaceAll(script.text, "@EXCHANGE@", kExchange);
    text = base::ReplaceAll(text, "@NAME@", Name(root));
    text = base::ReplaceAll(text, "@FUNC@", functionName(Name(root)));
    return base::ReplaceAll(
        text, "@REQUEST@",
        with_descriptions ? kCompletionRequestName : kCompletionRequestNoDescName);
  }
  return {};
}

}  // namespace quillet::cli
