<?php
class Grüße {
  public $größe;
  function zähle() {}
}
function änderung() {}
define("Ä", 1);
?>
