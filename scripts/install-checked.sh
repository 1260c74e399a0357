# Sourced by the installers of data that no Debian package carries. install_checked
# installs FILES into DEST from SOURCE_FOLDER, or, where that is empty, downloads each
# from the addresses the caller's function `published FILE` prints (the first that
# answers). Every file that SUMS lists must match its SHA-256; a file that is missing,
# cannot be downloaded or does not match is refused, and DEST is left as it was.
#
#   install_checked WHAT DEST SUMS SOURCE_FOLDER FILE...
install_checked() {
  local what=$1 dest=$2 sums=$3 source_folder=$4 file url fetched
  shift 4
  mkdir -p "$(dirname "$dest")"
  install_staging="$(mktemp -d "${dest%/}.partial.XXXXXX")"
  trap 'rm -rf "$install_staging"' EXIT
  for file in "$@"; do
    mkdir -p "$install_staging/$(dirname "$file")"
    if [[ -n "$source_folder" ]]; then
      if [[ ! -f "$source_folder/$file" ]]; then
        echo "$source_folder has no $file: the $what is not installed" >&2
        exit 1
      fi
      cp "$source_folder/$file" "$install_staging/$file"
    else
      fetched=0
      for url in $(published "$file"); do
        if curl -fsSL --retry 2 -o "$install_staging/$file" "$url"; then
          fetched=1
          break
        fi
      done
      if ((!fetched)); then
        echo "$(published "$file") could not be downloaded: the $what is not installed" >&2
        exit 1
      fi
    fi
  done
  if ! (cd "$install_staging" && sha256sum --quiet --strict -c "$sums" >&2); then
    echo "A file of the $what is not the published one: it is not installed" >&2
    exit 1
  fi
  chmod -R u+w,a+rX "$install_staging"
  rm -rf "$dest"
  mv "$install_staging" "$dest"
  trap - EXIT
  echo "The $what is installed in $dest"
}
