# Choosing which Debian source package version to build from; sourced by scripts/bootstrap and
# scripts/windows-deps. The archive keeps only the latest version of each package in a suite, so
# the version installed here may be gone from it by the time its source is wanted.

# installed_source_version PACKAGE: the source version of an installed package. A package
# installed for two architectures (amd64 and arm64) is the same version in both, so the first
# line is taken; dpkg-query would otherwise print the two versions run together.
installed_source_version() {
  local version
  version=$(dpkg-query -W -f='${source:Version}\n' "$1" 2>/dev/null | head -n 1)
  [[ -n $version ]] || return 1
  echo "$version"
}

# source_versions_by_nearness PACKAGE WANTED: prints the versions of PACKAGE that the deb-src
# index lists, one a line, nearest to WANTED first in Debian's version order: WANTED itself,
# then those above it from the lowest up, then those below it from the highest down. Prints
# WANTED alone when the index lists no version of PACKAGE.
source_versions_by_nearness() {
  local package=$1 wanted=$2
  local -a listed
  mapfile -t listed < <(apt-cache showsrc --only-source "$package" 2>/dev/null |
    sed -n 's/^Version: //p' | sort -u)
  if ((${#listed[@]} == 0)); then
    echo "$wanted"
    return
  fi
  local -a above=() below=()
  local version found=0
  for version in "${listed[@]}"; do
    if [[ $version == "$wanted" ]]; then
      found=1
    elif dpkg --compare-versions "$version" gt "$wanted"; then
      above+=("$version")
    else
      below+=("$version")
    fi
  done
  ((found)) && echo "$wanted"
  ((${#above[@]})) && sort_debian_versions "${above[@]}"
  ((${#below[@]})) && sort_debian_versions "${below[@]}" | tac
  return 0
}

# sort_debian_versions VERSION...: prints the versions in Debian's version order, lowest first.
sort_debian_versions() {
  local -a sorted=()
  local version i
  for version in "$@"; do
    i=${#sorted[@]}
    while ((i > 0)) && dpkg --compare-versions "${sorted[i - 1]}" gt "$version"; do
      sorted[i]=${sorted[i - 1]}
      ((i--))
    done
    sorted[i]=$version
  done
  printf '%s\n' "${sorted[@]}"
}

# nearest_source_version PACKAGE WANTED: prints WANTED when the deb-src index lists it (or lists
# no version of PACKAGE at all), else the listed version nearest to it in Debian's version
# order: the lowest one above WANTED, or the highest one when none is above.
nearest_source_version() {
  local versions
  versions=$(source_versions_by_nearness "$1" "$2")
  versions=${versions%%$'\n'*}
  echo "${versions:-$2}"
}

# download_source PACKAGE WANTED DIR: downloads the source package of PACKAGE into DIR at the
# version nearest to WANTED that the mirror actually serves (an index can list a version whose
# files the mirror lacks), and prints that version. Files downloaded before are reused.
# Returns 1 when no listed version can be downloaded.
download_source() {
  local package=$1 wanted=$2 dir=$3 version
  mkdir -p "$dir"
  while IFS= read -r version; do
    [[ -n $version ]] || continue
    if [[ -f $dir/${package}_${version#*:}.dsc ]] ||
      (cd "$dir" && apt-get source -qq --download-only "$package=$version" >/dev/null 2>&1); then
      echo "$version"
      return 0
    fi
    echo "debian-source: the mirror does not serve the source of $package $version; trying the next version" >&2
  done < <(source_versions_by_nearness "$package" "$wanted")
  return 1
}
