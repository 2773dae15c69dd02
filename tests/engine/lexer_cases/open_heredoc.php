<?php
$a = <<<EOT
  text {$x}
  EOTX
  EOT