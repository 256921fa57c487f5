# Choosing which Debian source package version to build from; sourced by scripts/bootstrap and
# scripts/windows-deps. The archive keeps only the latest version of each package in a suite, so
# the version installed here may be gone from it by the time its source is wanted.

# nearest_source_version PACKAGE WANTED: prints WANTED when the deb-src index lists it (or lists
# no version of PACKAGE at all), else the listed version nearest to it in Debian's version
# order: the lowest one above WANTED, or the highest one when none is above.
nearest_source_version() {
  local package=$1 wanted=$2 version above='' below=''
  local -a listed
  mapfile -t listed < <(apt-cache showsrc --only-source "$package" 2>/dev/null |
    sed -n 's/^Version: //p' | sort -u)
  if ((${#listed[@]} == 0)); then
    echo "$wanted"
    return
  fi
  for version in "${listed[@]}"; do
    if [[ $version == "$wanted" ]]; then
      echo "$wanted"
      return
    fi
    if dpkg --compare-versions "$version" gt "$wanted"; then
      [[ -z $above ]] || dpkg --compare-versions "$version" lt "$above" && above=$version
    else
      [[ -z $below ]] || dpkg --compare-versions "$version" gt "$below" && below=$version
    fi
  done
  echo "${above:-$below}"
}
