# shellcheck shell=bash
# The real PHP code of bench/corpus.sh and bench/lsp.sh, in one place (sourced
# by both, with bash): every file with a PHP extension of six Debian
# packages, about 800 files and 20 MB.
#
#   corpus_packages          the packages (install them with tools/install-missing.sh)
#   copy_corpus DIR          copies their PHP files, each with its path, into DIR
#                            (the files quarvel-cli -r takes; links are left out)

corpus_packages=(php-tcpdf libphp-adodb smarty3 php-getid3 libphp-phpmailer php-pear)

copy_corpus() {
  mkdir -p "$1"
  for p in "${corpus_packages[@]}"; do dpkg -L "$p"; done |
    grep -E '\.(php|php3|php4|php5|phtml)$' | sort -u |
    while IFS= read -r f; do [ -f "$f" ] && [ ! -L "$f" ] && printf '%s\0' "$f"; done |
    xargs -0 cp --parents -t "$1"
}
